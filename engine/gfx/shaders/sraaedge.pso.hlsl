// The edges the anti-aliasing finds (record 26: x scale, y depth scale): in grey, the share of the
// rebuilt colour that stays on the pixel itself; white where the object does not take the filter.
#include "sraa_common.hlsli"

float4 main(PixelIn input) : SV_Target0
{
    const int2 pixel = int2(input.position.xy);
    if ((zuPostEffectMask(pixel) & ZU_EFFECT_SRAA) == 0)
        return float4(1.0, 1.0, 1.0, 1.0);
    float weights[9];
    zuSraaWeights(pixel, pe_g[26].param0.x, pe_g[26].param0.y, weights);
    return float4(weights[4], weights[4], weights[4], 1.0);
}
