// A custom material's pixel shader: the base texture through a mask, tinted, with the material's
// constants in its first constant block.
cbuffer Material : register(b4)
{
    float4 tint;
    int4 count;
    uint4 flags;
    float4x4 uvTransform;
};
Texture2D baseMap : register(t0);
Texture2D maskMap : register(t3);
SamplerState linearSampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float2 moved = mul(float4(uv, 0, 1), uvTransform).xy;
    float4 color = baseMap.Sample(linearSampler, moved) * tint;
    if (flags.x != 0)
        color *= maskMap.Sample(linearSampler, uv).r * count.x;
    return color;
}
