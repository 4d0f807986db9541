// What the copy task's programs share: the source at t8, the point and linear samplers, the
// channel block of the channel modes and the object mask of the G-buffer.
#ifndef ZU_COPY_COMMON_HLSLI
#define ZU_COPY_COMMON_HLSLI

#include "shader_common.hlsli"

Texture2D src_Texture : register(t8);
SamplerState samPoint_Sampler : register(s0);
SamplerState samLinear_Sampler : register(s1);

struct CopyIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

#endif
