// The sixteen-point blur along y (see blur16point_common.hlsli).
#include "blur16point_common.hlsli"

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0 { return zuBlur16Along(uv, float2(0.0, 1.0)); }
