// What the final result's views share: the full-screen triangle's input (xy the coordinate inside
// the reserved targets, zw the position on the screen) and the point sampler.
#ifndef ZU_VIEW_COMMON_HLSLI
#define ZU_VIEW_COMMON_HLSLI

#include "shader_common.hlsli"

SamplerState samPoint_Sampler : register(s0);

struct ViewIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

float4 zuGrey(float value) { return float4(value, value, value, 1.0); }

#endif
