// The colour corrector: on the pixels whose object asks for it, the low, middle and high corrections
// blended by the channel mean across the two limits, then the master correction of the blend.
#define ZU_POSTEFFECT_OWN_BLOCK
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"
#include "colorcorrect_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    if ((zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_COLOR_CORRECT) == 0)
        return c;
    float a = (c.r + c.g + c.b) / 3.0;
    float toMiddle = min(a / ratio.x, 1.0);
    float toHigh = min(max(a - ratio.y, 0.0) / max(1.0 - ratio.y, 0.001), 1.0);
    float4 r = lerp(zuCorrectColor(c, 0), zuCorrectColor(c, 1), toMiddle);
    r = lerp(r, zuCorrectColor(c, 2), toHigh);
    return zuCorrectColor(r, 3);
}
