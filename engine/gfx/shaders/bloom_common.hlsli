// What the bloom chain's programs share: the image at t8 through the linear sampler (s1), the
// full-screen triangle's coordinates, the luma the downsamples weigh their taps by, and the record
// of the pixel's object (for the programs whose b2 is a pushed block rather than the post-effect
// block, which posteffect_common.hlsli declares).
#ifndef ZU_BLOOM_COMMON_HLSLI
#define ZU_BLOOM_COMMON_HLSLI

#include "draw_parameters.hlsli"

Texture2D txColor_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

struct BloomIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy inside the used part of reserve-size targets, zw 0-1 over the viewport
};

Texture2D<uint> txGBuffer3_Texture : register(t3);

static const uint ZU_BLOOM_SOURCE_BIT = 0x1;
static const uint ZU_BLOOM_OVERLAY_BIT = 0x2;

zuDrawParameter zuPixelRecord(float4 position) { return zuDrawRecord(txGBuffer3_Texture.Load(int3(int2(position.xy), 0))); }

float zuLuma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

#endif
