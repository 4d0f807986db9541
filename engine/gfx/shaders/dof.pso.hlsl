// The depth of field's resolve: the work target's summed colour over its summed weight (alpha; a
// weight of 0 or less counts as 1), all four channels.
#include "posteffect_source.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float4 sum = zuPostEffectSource(input);
    float a = sum.a <= 0.0 ? 1.0 : sum.a;
    return sum / a;
}
