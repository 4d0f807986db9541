// The nearest-keeping twin of downsample_far_depth: R the saturated smallest of the four biased
// samples, G, B and A zero.
#include "depth_reduce_common.hlsli"

float4 main(DepthReduceIn input) : SV_Target0
{
    float4 d = zuFourDepths(input.position.xy);
    return float4(saturate(min(min(d.x, d.y), min(d.z, d.w))), 0.0, 0.0, 0.0);
}
