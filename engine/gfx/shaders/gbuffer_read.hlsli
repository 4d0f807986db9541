// What the post-effect tasks read of the G-buffer (render target 0, t0-t4), each read with Load at a
// pixel; the draw records (t15) come with it.
#ifndef ZU_GBUFFER_READ_HLSLI
#define ZU_GBUFFER_READ_HLSLI

#include "draw_parameters.hlsli"
#include "shader_common.hlsli"

Texture2D txGBuffer0_Texture : register(t0);
Texture2D txGBuffer1_Texture : register(t1);
Texture2D txGBuffer2_Texture : register(t2);
Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D<float> txGBuffer4_Texture : register(t4);

uint zuGBufferFlagsAt(int2 pixel) { return zuGBufferFlags(txGBuffer0_Texture.Load(int3(pixel, 0)).a); }
float3 zuGBufferNormal(int2 pixel) { return zuDecodeGBufferNormal(txGBuffer1_Texture.Load(int3(pixel, 0))); }
float4 zuGBufferSurface(int2 pixel) { return txGBuffer2_Texture.Load(int3(pixel, 0)); }
uint zuGBufferDrawId(int2 pixel) { return txGBuffer3_Texture.Load(int3(pixel, 0)); }
float zuGBufferLinearDepth(int2 pixel) { return txGBuffer4_Texture.Load(int3(pixel, 0)); }

#endif
