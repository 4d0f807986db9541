// What the reflection programs share: the frame's block, the G-buffer's linear depth as a scene
// depth, and the screen, clip and view-space positions the march and the resolve move between.
//   near, far   cameraParam_g.z, .w          a, p   cameraParam_g.y, cameraParamPreCalc_g.y
//   W, H        screenSize_g.xy               U      the used part of reserve-size targets
// A screen position runs 0 to 1 over the screen from the top left; a texture position is the same
// inside the used part (screen position x U).
#ifndef ZU_SSR_COMMON_HLSLI
#define ZU_SSR_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "shader_common.hlsli"

SamplerState samPoint_Sampler : register(s0);
Texture2D<float> txGBuffer4_Texture : register(t4);

struct SSRIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy the texture position, zw the screen position
};

float2 zuUsedPart() { return screenSize_g.xy * screenReserveSize_g.zw; }

float zuSceneDepth(float linearDepth) { return cameraParam_g.z + linearDepth * (cameraParam_g.w - cameraParam_g.z); }

// The scene depth at a texture position, point sampled at level 0.
float zuSceneDepthAt(float2 texturePosition)
{
    return zuSceneDepth(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, texturePosition, 0.0));
}

float2 zuPixelCentre(float2 screen)
{
    return (trunc(screen * screenSize_g.xy) + 0.5) / screenSize_g.xy;
}

float3 zuViewPoint(float2 screen, float z)
{
    const float p = cameraParamPreCalc_g.y, a = cameraParam_g.y;
    return float3(z * (2.0 * screen.x - 1.0) * p * a, z * (1.0 - 2.0 * screen.y) * p, -z);
}

float2 zuClipPosition(float3 x)
{
    const float4 c = mul(float4(x, 1.0), projection_g);
    return c.xy / c.w;
}

float2 zuTexturePositionOfClip(float2 c)
{
    const float2 t = 0.5 * c + 0.5;
    return float2(zuUsedPart().x * t.x, zuUsedPart().y * (1.0 - t.y));
}

float2 zuScreenPositionOfClip(float2 c)
{
    const float2 t = 0.5 * c + 0.5;
    return float2(t.x, 1.0 - t.y);
}

bool zuOutside(float3 x, float2 c)
{
    return abs(c.x) > 1.0 || abs(c.y) > 1.0 || x.z < -cameraParam_g.w || x.z > -cameraParam_g.z;
}

float zuPixelDistance(float2 c1, float2 c2)
{
    return max(abs(c1.x - c2.x) * screenSize_g.x * 0.5, abs(c1.y - c2.y) * screenSize_g.y * 0.5);
}

// The rotation part of the view applied to a world direction.
float3 zuToView(float3 n) { return mul(float4(n, 0.0), view_g).xyz; }

#endif
