// The sixteen-point blur along x (see blur16point_common.hlsli).
#include "blur16point_common.hlsli"

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0 { return zuBlur16Along(uv, float2(1.0, 0.0)); }
