// One direction of a bloom level's Gaussian: the sum over the block's N bilinear pairs of the image
// at the viewport position moved by the pair's offset, scaled by screenParam_g.xy and clamped to
// screenParam_g.zw, times the pair's weight; alpha 1.
#ifndef ZU_BLOOMBLUR_COMMON_HLSLI
#define ZU_BLOOMBLUR_COMMON_HLSLI

#include "bloom_common.hlsli"

cbuffer zuConstantBufferBloomBlur : register(b2)
{
    uint4 bloomBlurParam_g;                   // x: the pairs N
    float4 screenParam_g;                     // vpW / W, vpH / H, (vpW - 1) / W, (vpH - 1) / H
    float4 bloomBlurWeightAndOffset_g[64];    // offset / vpW, weight, offset / vpH, weight
};

// axis (1, 0) for x, (0, 1) for y.
float4 zuBloomBlurAlong(BloomIn input, float2 axis)
{
    float3 sum = 0.0;
    uint n = min(bloomBlurParam_g.x, 64u);
    for (uint i = 0; i < n; ++i) {
        float4 e = bloomBlurWeightAndOffset_g[i];
        float2 p = min((input.uv.zw + axis * float2(e.x, e.z)) * screenParam_g.xy, screenParam_g.zw);
        sum += txColor_Texture.SampleLevel(samLinear_Sampler, p, 0.0).rgb * e.y;
    }
    return float4(sum, 1.0);
}

#endif
