// The tone-curve table (t9, 1024 x 1, one channel's entries in each of red, green and blue), sampled
// through the linear sampler at (value, 0.5).
#ifndef ZU_TONECURVE_COMMON_HLSLI
#define ZU_TONECURVE_COMMON_HLSLI

Texture2D txLUT_Texture : register(t9);
SamplerState samLinear_Sampler : register(s1);

float3 zuToneCurveLookUp(float3 c)
{
    return float3(txLUT_Texture.Sample(samLinear_Sampler, float2(c.r, 0.5)).r,
                  txLUT_Texture.Sample(samLinear_Sampler, float2(c.g, 0.5)).g,
                  txLUT_Texture.Sample(samLinear_Sampler, float2(c.b, 0.5)).b);
}

#endif
