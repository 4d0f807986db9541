// The depth-aware blur along x (see ssaoblur_common.hlsli).
#include "ssaoblur_common.hlsli"

float main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0 { return zuSSAOBlurAlong(position, uv, float2(1.0, 0.0)); }
