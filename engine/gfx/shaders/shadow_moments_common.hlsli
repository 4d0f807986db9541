// What the three moment filters share: the five-tap average of the moment maps (first moment in red,
// second in green) at the cascade's level, and the variance bound.
#ifndef ZU_SHADOW_MOMENTS_COMMON_HLSLI
#define ZU_SHADOW_MOMENTS_COMMON_HLSLI

#include "shadow_resolve_common.hlsli"

Texture2DArray<float2> txShadowMoments_Texture : register(t8);

struct Moments
{
    bool covered;
    float depth;      // the compared depth
    float exponent;   // the cascade's exponent
    float2 m;         // first and second moment
};

Moments zuMoments(ShadowPixel p)
{
    Moments r;
    uint width, height, layers;
    txShadowMoments_Texture.GetDimensions(width, height, layers);
    const float level = zuComponent(shadowMipLevel_g, p.cascade);
    const float texel = exp2(level) / float(width);
    r.covered = zuCovered(p, 1.0 - texel);
    r.depth = saturate(p.light.z - zuComponent(shadowBias_g, p.cascade));
    r.exponent = zuComponent(shadowExpFactor_g, p.cascade);
    r.m = float2(0.0, 0.0);
    if (!r.covered)
        return r;
    const float2 uv = zuShadowUV(p);
    const float lod = max(level, 0.0);
    const float2 offsets[5] = {float2(0, 0), float2(texel, 0), float2(-texel, 0), float2(0, texel), float2(0, -texel)};
    for (uint i = 0; i < 5; ++i)
        r.m += txShadowMoments_Texture.SampleLevel(samLinear_Sampler, float3(uv + offsets[i], p.cascade), lod);
    r.m *= 0.2;
    return r;
}

// The variance bound of a depth against the moments, its light bleeding cut by y of shadowParam_g.
float zuVarianceLit(float2 m, float depth)
{
    const float p = m.x >= depth ? 1.0 : 0.0;
    const float variance = max(m.y - m.x * m.x, shadowParam_g.x);
    const float d = depth - m.x;
    float q = variance / (variance + d * d);
    q = saturate((q - shadowParam_g.y) / (1.0 - shadowParam_g.y));
    return max(q, p);
}

// The resolve of a moment filter: 3 ESM (lit = M1 e^(-k d), the maps holding e^(k d) of the
// casters), 4 VSM (the variance bound of d), 5 EVSM (the variance bound of the warped depth e^(k d)).
float4 zuResolveMoments(ShadowIn input, uint filter)
{
    const ShadowPixel p = zuShadowPixel(input);
    float4 answered;
    if (zuShadowAnswered(p, true, answered))
        return answered;
    const Moments m = zuMoments(p);
    float lit = 1.0;
    if (m.covered)
    {
        if (filter == 3)
            lit = saturate(m.m.x * exp(-m.exponent * m.depth));
        else
            lit = zuVarianceLit(m.m, filter == 5 ? exp(m.exponent * m.depth) : m.depth);
    }
    return zuShadowResult(min(p.staticShadow, lit));
}

#endif
