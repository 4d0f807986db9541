// Exponential shadow maps: lit = M1 e^(-k d), the maps holding e^(k d) of the casters.
#include "shadow_moments_common.hlsli"

float4 main(ShadowIn input) : SV_Target0 { return zuResolveMoments(input, 3); }
