// The colour profile: every pixel's channels, clamped to 0-1, through the table. Alpha 1.
#include "posteffect_source.hlsli"
#include "tonecurve_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float3 c = saturate(zuPostEffectSource(input).rgb);
    return float4(zuToneCurveLookUp(c), 1.0);
}
