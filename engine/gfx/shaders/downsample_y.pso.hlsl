// The downsample's vertical pass (see downsample_common.hlsli).
#include "downsample_common.hlsli"

float4 main(BloomIn input) : SV_Target0 { return zuDownsampleAlong(input, float2(0.0, 1.0), peParam0_g.y); }
