// The low-quality downsample: five linear taps, the centre weighing 0.5 and the four diagonal
// neighbours one source texel away 0.125 each (an offset is dropped where the coordinate passes
// 1 - 1 / size), each weight over (1 + luma); normalised, times the scale in peParam1_g.x; alpha 1.
#include "bloom_common.hlsli"

cbuffer Downsample : register(b2)
{
    float4 peParam0_g;   // 1 / width, 1 / height, 1 - 1 / width, 1 - 1 / height of the source viewport
    float4 peParam1_g;   // x the scale
    float4 peParam2_g;
};

float4 main(BloomIn input) : SV_Target0
{
    float2 uv = input.uv.xy;
    float2 texel = peParam0_g.xy * float2(uv.x > peParam0_g.z ? 0.0 : 1.0, uv.y > peParam0_g.w ? 0.0 : 1.0);
    static const float2 kCorners[4] = { float2(-1.0, -1.0), float2(1.0, -1.0), float2(-1.0, 1.0), float2(1.0, 1.0) };
    float3 c = txColor_Texture.SampleLevel(samLinear_Sampler, uv, 0.0).rgb;
    float w = 0.5 / (1.0 + zuLuma(c));
    float3 sum = c * w;
    float total = w;
    for (int i = 0; i < 4; ++i) {
        float3 s = txColor_Texture.SampleLevel(samLinear_Sampler, uv + kCorners[i] * texel, 0.0).rgb;
        float ws = 0.125 / (1.0 + zuLuma(s));
        sum += s * ws;
        total += ws;
    }
    return float4(sum / total * peParam1_g.x, 1.0);
}
