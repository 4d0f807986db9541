// What the two depth reductions share: the source level at t8 through the point sampler, the pushed
// block (peParam0_g = quarter destination texel in u and v, the bias, 0) and the four biased samples
// around a destination pixel.
#ifndef ZU_DEPTH_REDUCE_COMMON_HLSLI
#define ZU_DEPTH_REDUCE_COMMON_HLSLI

cbuffer DepthReduce : register(b2)
{
    float4 peParam0_g;
    float4 peParam1_g;
    float4 peParam2_g;
};

Texture2D txDepth_Texture : register(t8);
SamplerState samPoint_Sampler : register(s0);

struct DepthReduceIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

// The destination pixel's centre in texture coordinates is its position times twice the quarter step.
float4 zuFourDepths(float2 pixel)
{
    const float2 q = peParam0_g.xy;
    const float2 centre = pixel * 4.0 * q;
    const float bias = peParam0_g.z;
    return float4(txDepth_Texture.SampleLevel(samPoint_Sampler, centre + float2(-q.x, -q.y), 0.0).r,
                  txDepth_Texture.SampleLevel(samPoint_Sampler, centre + float2(-q.x, q.y), 0.0).r,
                  txDepth_Texture.SampleLevel(samPoint_Sampler, centre + float2(q.x, -q.y), 0.0).r,
                  txDepth_Texture.SampleLevel(samPoint_Sampler, centre + float2(q.x, q.y), 0.0).r) + bias;
}

#endif
