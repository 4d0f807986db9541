// Tone mapping: 1 - e^(-k c) on the pixels whose object asks for it, the colour clamped to 0-1 on the
// others; alpha kept. k is x of the tone map's record; the curve is not clamped, so a negative colour
// stays negative.
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

static const uint kToneMapRecord = 35;

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    float k = pe_g[kToneMapRecord].param0.x;
    float3 rgb = (zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_TONE_MAP) != 0
                     ? 1.0 - exp2(-k * c.rgb * 1.44269502)
                     : saturate(c.rgb);
    return float4(rgb, c.a);
}
