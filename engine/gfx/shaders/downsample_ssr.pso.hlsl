// One level of the half-size lit image's chain from the level below: the mean of four point samples
// half a source texel around the pixel (peParam0_g.xy the source texel; an offset is dropped where
// the coordinate passes peParam0_g.zw, 1 - 1 / size), alpha 1.
cbuffer DownsampleSSR : register(b2)
{
    float4 peParam0_g;
    float4 peParam1_g;
    float4 peParam2_g;
};

Texture2D txSource_Texture : register(t8);
SamplerState samPoint_Sampler : register(s0);

struct DownsampleIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

float4 main(DownsampleIn input) : SV_Target0
{
    const float2 uv = input.uv.xy;
    const float2 offset = 0.5 * peParam0_g.xy * float2(uv.x > peParam0_g.z ? 0.0 : 1.0, uv.y > peParam0_g.w ? 0.0 : 1.0);
    const float3 sum = txSource_Texture.SampleLevel(samPoint_Sampler, uv + float2(-offset.x, -offset.y), 0.0).rgb +
                       txSource_Texture.SampleLevel(samPoint_Sampler, uv + float2(offset.x, -offset.y), 0.0).rgb +
                       txSource_Texture.SampleLevel(samPoint_Sampler, uv + float2(-offset.x, offset.y), 0.0).rgb +
                       txSource_Texture.SampleLevel(samPoint_Sampler, uv + float2(offset.x, offset.y), 0.0).rgb;
    return float4(sum * 0.25, 1.0);
}
