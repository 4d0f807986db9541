// Places a quad from a constant buffer bound at an offset, and passes texture coordinates on.
cbuffer Placement : register(b2)
{
    float4 offsetScale;   // xy offset, zw scale
    float4 tint;
};

struct VertexIn
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float depth : TEXCOORD1;
};

struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 tint : COLOR0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = float4(input.position * offsetScale.zw + offsetScale.xy, input.depth, 1.0);
    output.uv = input.uv;
    output.tint = tint;
    return output;
}
