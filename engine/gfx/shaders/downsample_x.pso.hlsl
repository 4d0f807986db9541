// The downsample's horizontal pass (see downsample_common.hlsli).
#include "downsample_common.hlsli"

float4 main(BloomIn input) : SV_Target0 { return zuDownsampleAlong(input, float2(1.0, 0.0), peParam0_g.z * peParam0_g.x); }
