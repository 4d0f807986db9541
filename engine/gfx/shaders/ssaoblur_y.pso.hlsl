// The depth-aware blur along y (see ssaoblur_common.hlsli).
#include "ssaoblur_common.hlsli"

float main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0 { return zuSSAOBlurAlong(position, uv, float2(0.0, 1.0)); }
