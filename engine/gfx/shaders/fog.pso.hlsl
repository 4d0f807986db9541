// The normal fog: blends the fog colour times its intensity over the pixels that take fog.
#include "fog_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    return zuApplyFog(input, c, color_g.rgb * color_g.w);
}
