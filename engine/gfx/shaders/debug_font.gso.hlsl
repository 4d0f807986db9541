// Expands a glyph point into two quads: first its black shadow one pixel right and down, then the
// glyph in its colour. Pixel p lies at p * screenConst_g.xy in the unit screen (y down).
cbuffer gcbSceneParam : register(b0)
{
    float4 screenConst_g;
};

struct Glyph
{
    float4 cell : TEXCOORD0;
    float4 uv : TEXCOORD1;
    float4 mask : TEXCOORD2;
    float4 color : COLOR0;
};

struct PixelIn
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 mask : TEXCOORD1;
    float4 color : COLOR0;
};

void emitQuad(Glyph g, float2 shift, float4 color, inout TriangleStream<PixelIn> stream)
{
    float2 c = screenConst_g.xy;
    float left = g.cell.x * c.x - 1.0 + shift.x;
    float right = (g.cell.x + g.cell.z) * c.x - 1.0 + shift.x;
    float top = 1.0 - g.cell.y * c.y + shift.y;
    float bottom = 1.0 - (g.cell.y + g.cell.z) * c.y + shift.y;
    PixelIn v;
    v.mask = g.mask;
    v.color = color;
    v.position = float4(left, bottom, 0.0, 1.0);
    v.uv = g.uv.xw;
    stream.Append(v);
    v.position = float4(left, top, 0.0, 1.0);
    v.uv = g.uv.xy;
    stream.Append(v);
    v.position = float4(right, bottom, 0.0, 1.0);
    v.uv = g.uv.zw;
    stream.Append(v);
    v.position = float4(right, top, 0.0, 1.0);
    v.uv = g.uv.zy;
    stream.Append(v);
    stream.RestartStrip();
}

[maxvertexcount(8)]
void main(point Glyph input[1], inout TriangleStream<PixelIn> stream)
{
    emitQuad(input[0], float2(screenConst_g.x, -screenConst_g.y), float4(0.0, 0.0, 0.0, 1.0), stream);
    emitQuad(input[0], float2(0.0, 0.0), input[0].color, stream);
}
