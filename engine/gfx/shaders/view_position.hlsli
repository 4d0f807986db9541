// The view-space point of a pixel's surface for the position views (generateviewpos,
// generateworldpos): with z the view distance from RT4 and (u, v) the pixel's centre on the screen
// (0..1), (z (2u - 1) tan(fov / 2) aspect, z (1 - 2v) tan(fov / 2), -z, 1).
#ifndef ZU_VIEW_POSITION_HLSLI
#define ZU_VIEW_POSITION_HLSLI

#include "view_common.hlsli"
#include "frame_constants.hlsli"

Texture2D txGBuffer4_Texture : register(t4);

float4 zuViewPoint(ViewIn input)
{
    float z = zuViewDistance(txGBuffer4_Texture.Sample(samPoint_Sampler, input.uv.xy).r);
    float2 uv = input.uv.zw;
    float tanHalf = cameraParamPreCalc_g.y;
    return float4(z * (2.0 * uv.x - 1.0) * tanHalf * cameraParam_g.y, z * (1.0 - 2.0 * uv.y) * tanHalf, -z, 1.0);
}

#endif
