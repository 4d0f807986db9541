// Box faces shaded by how squarely they face the view (towards the eye from the look-at point).
cbuffer zuConstantBufferEvryFrame : register(b0)
{
    row_major float4x4 viewProjection_g;
    float4 eyePosition_g;
    float4 lookAtPosition_g;
};

struct PixelIn
{
    float4 position : SV_Position;
    float3 normal : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    float3 toEye = normalize(eyePosition_g.xyz - lookAtPosition_g.xyz);
    float facing = dot(normalize(input.normal), toEye);
    return float4(input.color.rgb * facing, input.color.a);
}
