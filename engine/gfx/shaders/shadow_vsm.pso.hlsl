// Variance shadow maps: the variance bound of the compared depth against the maps' two moments.
#include "shadow_moments_common.hlsli"

float4 main(ShadowIn input) : SV_Target0 { return zuResolveMoments(input, 4); }
