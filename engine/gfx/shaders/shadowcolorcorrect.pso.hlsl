// The shadow colour corrector: range 0's correction where the screen-space shadow mask (red, 1 lit,
// 0 in full shadow) marks shadow, fading out where light falls; pixels whose object does not ask for
// it keep their colour with alpha 1.
#define ZU_POSTEFFECT_OWN_BLOCK
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"
#include "colorcorrect_common.hlsli"

Texture2D txMask_Texture : register(t9);
SamplerState samLinear_Sampler : register(s1);

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    if ((zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_SHADOW_COLOR_CORRECT) == 0)
        return float4(c.rgb, 1.0);
    float4 h = zuCorrectColor(c, 0);
    float s = saturate(txMask_Texture.Sample(samLinear_Sampler, input.uv.xy).r);
    return lerp(h, c, s);
}
