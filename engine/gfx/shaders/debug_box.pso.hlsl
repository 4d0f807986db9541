// Box faces shaded by how squarely they face the view (towards the eye from the look-at point).
#include "frame_constants.hlsli"

struct PixelIn
{
    float4 position : SV_Position;
    float3 normal : TEXCOORD0;
    float4 color : COLOR0;
};

float4 main(PixelIn input) : SV_Target0
{
    float3 toEye = normalize(eye_g.xyz - lookAt_g.xyz);
    float facing = dot(normalize(input.normal), toEye);
    return float4(input.color.rgb * facing, input.color.a);
}
