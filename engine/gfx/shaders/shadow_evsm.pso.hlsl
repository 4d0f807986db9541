// Exponential variance shadow maps: the variance bound on the warped depth e^(k d).
#include "shadow_moments_common.hlsli"

float4 main(ShadowIn input) : SV_Target0 { return zuResolveMoments(input, 5); }
