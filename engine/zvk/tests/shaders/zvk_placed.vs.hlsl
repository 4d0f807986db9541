// A quad placed by a constant buffer, with attributes by location and texture coordinates passed on.
cbuffer Placement : register(b0)
{
    float4 offsetScale;   // xy offset, zw scale
};

struct VertexIn
{
    float2 position : LOCATION0;
    float2 uv : LOCATION1;
};

struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOut main(VertexIn input)
{
    VertexOut output;
    output.position = float4(input.position * offsetScale.zw + offsetScale.xy, 0.5, 1.0);
    output.uv = input.uv;
    return output;
}
