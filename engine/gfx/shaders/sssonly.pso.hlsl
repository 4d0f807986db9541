// White everywhere.
#include "view_common.hlsli"

float4 main(ViewIn input) : SV_Target0 { return float4(1.0, 1.0, 1.0, 1.0); }
