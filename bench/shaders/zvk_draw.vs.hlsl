// A small triangle placed by a constant buffer read at a per-draw offset; its colour comes from
// the same constants.
cbuffer Placement : register(b0)
{
    float4 offsetScale;   // xy offset, zw scale
    float4 color;
};

struct VertexIn
{
    float2 position : LOCATION0;
};

struct VertexOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = float4(input.position * offsetScale.zw + offsetScale.xy, 0.5, 1.0);
    output.color = color;
    return output;
}
