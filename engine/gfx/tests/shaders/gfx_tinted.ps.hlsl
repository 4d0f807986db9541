// The context test's texture times its tint.
cbuffer Material : register(b1)
{
    float4 tint;
};

Texture2D albedo : register(t8);
SamplerState linearSampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return albedo.Sample(linearSampler, uv) * tint;
}
