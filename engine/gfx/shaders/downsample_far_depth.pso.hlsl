// One level of a depth pyramid from the level below, keeping the farthest: four point samples a
// quarter of a destination texel around the pixel centre (peParam0_g.xy), each plus the bias
// peParam0_g.z; R the saturated largest, G, B and A zero.
#include "depth_reduce_common.hlsli"

float4 main(DepthReduceIn input) : SV_Target0
{
    float4 d = zuFourDepths(input.position.xy);
    return float4(saturate(max(max(d.x, d.y), max(d.z, d.w))), 0.0, 0.0, 0.0);
}
