// Display encoding: each colour channel's magnitude, at least 0.00001, to the power 1 / g with its
// sign kept (g in y of the gamma record); alpha kept.
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

static const uint kGammaRecord = 16;

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    float g = pe_g[kGammaRecord].param0.y;
    float3 s = 1.0 - 2.0 * float3(c.rgb < 0.0);   // -1 below zero, +1 otherwise (zero included)
    return float4(s * pow(max(abs(c.rgb), 0.00001), 1.0 / g), c.a);
}
