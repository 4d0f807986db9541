// Tone mapping of a captured cube face: every pixel alike, the colour clamped between 0.001 and the
// upper bound in x of the cube face's record (the pass writes it there during a capture and leaves the
// tone map's own record zero); alpha kept.
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

static const uint kCubeFaceToneMapRecord = 36;

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    return float4(min(max(c.rgb, 0.001), pe_g[kCubeFaceToneMapRecord].param0.x), c.a);
}
