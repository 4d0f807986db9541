// Debug text without a geometry stage: vertex i belongs to glyph i / 12; the first six vertices of
// a glyph draw its black shadow one pixel right and down, the other six the glyph in its colour,
// each six as two triangles over the glyph's cell. Pixel p lies at p * screenConst_g.xy in the unit
// screen (y down).
cbuffer gcbSceneParam : register(b0)
{
    float4 screenConst_g;
};

struct Glyph
{
    float4 in_coord;      // x, y, size, 0
    float4 in_texcoord;   // uMin, vMin, uMax, vMax
    float4 in_channel;
    float4 in_color;
};

StructuredBuffer<Glyph> vertices_g : register(t1);

struct PixelIn
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 mask : TEXCOORD1;
    float4 color : COLOR0;
};

PixelIn main(uint id : SV_VertexID)
{
    // Corners in cell units, x right and y down: bottom-left, top-left, bottom-right twice, top-right.
    const float2 corners[6] = {float2(0, 1), float2(0, 0), float2(1, 1), float2(1, 1), float2(0, 0), float2(1, 0)};
    Glyph g = vertices_g[id / 12];
    uint k = id % 12;
    bool shadow = k < 6;
    float2 t = corners[k % 6];
    float2 c = screenConst_g.xy;
    float2 p = g.in_coord.xy + t * g.in_coord.z;
    PixelIn output;
    output.position = float4(p.x * c.x - 1.0, 1.0 - p.y * c.y, 0.0, 1.0);
    if (shadow)
        output.position.xy += float2(c.x, -c.y);
    output.uv = lerp(g.in_texcoord.xy, g.in_texcoord.zw, t);
    output.mask = g.in_channel;
    output.color = shadow ? float4(0.0, 0.0, 0.0, 1.0) : g.in_color;
    return output;
}
