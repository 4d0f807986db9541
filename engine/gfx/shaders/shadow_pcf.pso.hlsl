// Percentage-closer filtering: up to four taps of the PCF table (b6) around the point, each the
// hardware comparison of the compared depth with the map; the bias grows with the depth's slope.
#include "shadow_resolve_common.hlsli"

Texture2DArray<float> txShadowDepth_Texture : register(t8);

cbuffer zuConstantBufferShadowPcf : register(b6)
{
    float4 shadowPcfParam_g[1024];   // x, y the tap's offset, z its weight
    uint shadowPcfNumLoops_g;
};

float4 main(ShadowIn input) : SV_Target0
{
    const ShadowPixel p = zuShadowPixel(input);
    const float slope = max(abs(ddx(p.light.z)), abs(ddy(p.light.z)));
    float4 answered;
    if (zuShadowAnswered(p, true, answered))
        return answered;
    uint width, height, layers;
    txShadowDepth_Texture.GetDimensions(width, height, layers);
    const float texel = exp2(zuComponent(shadowMipLevel_g, p.cascade)) / float(width);
    float lit = 1.0;
    if (zuCovered(p, 1.0 - texel * 0.25))
    {
        const float bias = min(zuComponent(shadowBias_g, p.cascade) + shadowParam_g.w * slope, shadowParam_g.z);
        const float d = saturate(p.light.z - bias);
        const float2 uv = zuShadowUV(p);
        float sum = 0.0, weight = 0.0;
        const uint taps = min(shadowPcfNumLoops_g, 4u);
        for (uint i = 0; i < taps; ++i)
        {
            const float4 tap = shadowPcfParam_g[i];
            const float2 at = uv + texel * 0.25 * tap.xy;
            if (any(at < 0.0) || any(at > 1.0))
                continue;
            sum += tap.z * txShadowDepth_Texture.SampleCmpLevelZero(samShadowCompare_Sampler, float3(at, p.cascade), d);
            weight += tap.z;
        }
        lit = sum / max(weight, 0.00001);
    }
    return zuShadowResult(min(p.staticShadow, lit));
}
