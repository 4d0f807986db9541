// The vignette: darkens the pixels whose object asks for it by f = saturate((r - start) / range)^power
// x alpha, r twice the distance from the screen centre (about 1.414 at a corner); the record holds
// start, 1 / range, power and alpha. Alpha kept.
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

static const uint kVignetteRecord = 39;

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    if ((zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_VIGNETTE) == 0)
        return c;
    float4 p = pe_g[kVignetteRecord].param0;
    float r = 2.0 * length(input.uv.zw - 0.5);
    float f = pow(saturate((r - p.x) * p.y), p.z) * p.w;
    return float4(c.rgb * (1.0 - f), c.a);
}
