// The context test's placed vertex: a position transformed by the object's matrix, and a texture coordinate.
cbuffer Transform : register(b0)
{
    float4x4 worldViewProjection;
};

struct VertexIn
{
    float3 position : LOCATION0;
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
    output.position = mul(float4(input.position, 1.0), worldViewProjection);
    output.uv = input.uv;
    return output;
}
