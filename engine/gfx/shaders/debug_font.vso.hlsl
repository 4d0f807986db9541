// A debug-text glyph handed on to the geometry stage as it is: its cell (x, y, size in pixels), its
// rectangle in the font texture, the mask of the texture channel holding it, and its colour.
struct Glyph
{
    float4 cell : LOCATION0;
    float4 uv : LOCATION1;
    float4 mask : LOCATION2;
    float4 color : LOCATION3;
};

struct GlyphOut
{
    float4 cell : TEXCOORD0;
    float4 uv : TEXCOORD1;
    float4 mask : TEXCOORD2;
    float4 color : COLOR0;
};

GlyphOut main(Glyph input)
{
    GlyphOut output;
    output.cell = input.cell;
    output.uv = input.uv;
    output.mask = input.mask;
    output.color = input.color;
    return output;
}
