// The world position of the pixel's surface: the view-space point at the pixel's centre and its
// view distance, taken back to the world by the view's inverse.
#include "view_common.hlsli"
#include "frame_constants.hlsli"

Texture2D txGBuffer4_Texture : register(t4);

float4 main(ViewIn input) : SV_Target0
{
    float z = zuViewDistance(txGBuffer4_Texture.Sample(samPoint_Sampler, input.uv.xy).r);
    float2 uv = input.uv.zw;
    float tanHalf = cameraParamPreCalc_g.y;
    float4 viewPoint = float4(z * (2.0 * uv.x - 1.0) * tanHalf * cameraParam_g.y, z * (1.0 - 2.0 * uv.y) * tanHalf,
                              -z, 1.0);
    return float4(mul(viewPoint, viewInverse_g).xyz, 1.0);
}
