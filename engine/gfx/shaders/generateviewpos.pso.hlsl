// The view-space position of the pixel's surface: the point at the pixel's centre and its view
// distance, in the camera's frame (x right, y up, looking down -z).
#include "view_position.hlsli"

float4 main(ViewIn input) : SV_Target0 { return float4(zuViewPoint(input).xyz, 1.0); }
