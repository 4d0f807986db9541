// The hard-edged shadow: lit when the compared depth lies before the map's depth (level 0, point).
#include "shadow_resolve_common.hlsli"

Texture2DArray<float> txShadowDepth_Texture : register(t8);

float4 main(ShadowIn input) : SV_Target0
{
    const ShadowPixel p = zuShadowPixel(input);
    float4 answered;
    if (zuShadowAnswered(p, true, answered))
        return answered;
    uint width, height, layers;
    txShadowDepth_Texture.GetDimensions(width, height, layers);
    float lit = 1.0;
    if (zuCovered(p, 1.0 - 1.0 / float(width)))
    {
        const float d = saturate(p.light.z - zuComponent(shadowBias_g, p.cascade));
        const float stored = txShadowDepth_Texture.SampleLevel(samPoint_Sampler, float3(zuShadowUV(p), p.cascade), 0);
        lit = d < stored ? 1.0 : 0.0;
    }
    return zuShadowResult(min(p.staticShadow, lit));
}
