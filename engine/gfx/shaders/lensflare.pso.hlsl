// The lens flare from the blurred bright image at half size: a halo along the direction to the
// centre and eight mirrored ghosts, each read per channel a little apart; every position scaled by
// record 20's zw (the half size over the half reserve) before sampling. Saturated; alpha 1.
#include "posteffect_common.hlsli"

Texture2D txColor_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

cbuffer zuLensFlarePushConstant : register(b3)
{
    float4 ghostParam[8];   // rgb the ghost's colour, w its scale
};

static const uint kLensFlareRecord = 20;

// (1 - min(|(0.5, 0.5) - p|, 1))^10, by products.
float zuFlareWeight(float2 p)
{
    float x = 1.0 - min(length(float2(0.5, 0.5) - p), 1.0);
    float x2 = x * x, x4 = x2 * x2;
    return x4 * x4 * x2;
}

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float4 r = pe_g[kLensFlareRecord].param0;
    float2 toUsed = r.zw;
    float2 s = uv.zw;
    float2 f = 1.0 - s;
    float2 dir = normalize(float2(0.5, 0.5) - f);
    float2 h = dir * r.x;
    float2 p = f + h;
    float3 halo = zuFlareWeight(p) * float3(txColor_Texture.SampleLevel(samLinear_Sampler, (f + 0.99 * h) * toUsed, 0.0).r,
                                            txColor_Texture.SampleLevel(samLinear_Sampler, p * toUsed, 0.0).g,
                                            txColor_Texture.SampleLevel(samLinear_Sampler, (f + 1.01 * h) * toUsed, 0.0).b);
    float2 spread = 0.01 * (float2(0.5, 0.5) - f);
    float3 ghosts = 0.0;
    for (int i = 0; i < 8; ++i) {
        float2 q = (s - 0.5) * ghostParam[i].w + 0.5;
        float3 c = float3(txColor_Texture.SampleLevel(samLinear_Sampler, q * toUsed, 0.0).r,
                          txColor_Texture.SampleLevel(samLinear_Sampler, (q - spread) * toUsed, 0.0).g,
                          txColor_Texture.SampleLevel(samLinear_Sampler, (q + spread) * toUsed, 0.0).b);
        ghosts += zuFlareWeight(q) * c * ghostParam[i].rgb;
    }
    return float4(saturate(halo + ghosts), 1.0);
}
