// The tone curve: each channel, clamped to 0-1, through the table on the pixels whose object asks for
// it; the others keep their clamped colour. Alpha 1.
#define ZU_POSTEFFECT_OWN_BLOCK
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"
#include "tonecurve_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float3 c = saturate(zuPostEffectSource(input).rgb);
    float m = (zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_TONE_CURVE) != 0 ? 1.0 : 0.0;
    return float4(c + m * (zuToneCurveLookUp(c) - c), 1.0);
}
