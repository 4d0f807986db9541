// The built-in vertex stage: one float3 position per vertex, moved by the matrix at vertex registers
// 0-3 (rows, points as rows). The texture coordinate follows the clip-space position, so a quad
// given in clip space with the identity matrix covers the target with coordinates 0-1.
cbuffer BuiltInVertexConstants : register(b0)
{
    row_major float4x4 transform;
};

struct BuiltInVertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

BuiltInVertexOut main(float3 position : POSITION)
{
    BuiltInVertexOut output;
    output.position = mul(float4(position, 1.0), transform);
    float2 ndc = output.position.xy / max(abs(output.position.w), 1e-6);
    output.uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    return output;
}
