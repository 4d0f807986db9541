// The two passes of the filtered downsample. Along the pass's axis, n = ceil(4 x ratio) - 1 taps at
// t_j = -2 + 4 (j + 1) / (n + 1) destination pixels around the pixel's centre, each weighing the Keys
// cubic (a = -0.75) of |t_j| over (1 + luma) of its sample; the sum normalised by the weights. The
// source coordinate is the viewport position scaled by (p4, p5), clamped to (p6, p7). One destination
// pixel is `pixel` in the sampled texture's coordinates: ratio x p0 in the x pass (a source texel is
// 1 / ratio of a destination pixel), p1 in the y pass (its source, the x pass's result, already has
// the destination's size).
#ifndef ZU_DOWNSAMPLE_COMMON_HLSLI
#define ZU_DOWNSAMPLE_COMMON_HLSLI

#include "bloom_common.hlsli"

cbuffer Downsample : register(b2)
{
    float4 peParam0_g;   // 1 / source width, 1 / source height, the ratios along x and y
    float4 peParam1_g;   // the coordinate scale (x, y) and its clamp (x, y)
    float4 peParam2_g;
};

float zuKeysCubic(float x)
{
    const float a = -0.75;
    x = abs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

// axis (1, 0) for x, (0, 1) for y.
float4 zuDownsampleAlong(BloomIn input, float2 axis, float pixel)
{
    float ratio = dot(peParam0_g.zw, axis);
    int n = int(ceil(4.0 * ratio)) - 1;
    float2 centre = input.uv.zw * peParam1_g.xy;
    float3 sum = 0.0;
    float total = 0.0;
    for (int j = 0; j < n; ++j) {
        float t = -2.0 + 4.0 * float(j + 1) / float(n + 1);
        float2 p = min(centre + axis * (t * pixel), peParam1_g.zw);
        float3 c = txColor_Texture.SampleLevel(samLinear_Sampler, p, 0.0).rgb;
        float w = zuKeysCubic(t) / (1.0 + zuLuma(c));
        sum += c * w;
        total += w;
    }
    return float4(total != 0.0 ? sum / total : 0.0, 1.0);
}

#endif
