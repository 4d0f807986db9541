// The world position of the pixel's surface: the view-space point at the pixel's centre and its
// view distance, taken back to the world by the view's inverse.
#include "view_position.hlsli"

float4 main(ViewIn input) : SV_Target0 { return float4(mul(zuViewPoint(input), viewInverse_g).xyz, 1.0); }
