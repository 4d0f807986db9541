// The colour a single-pass post-effect filter reads: the running image at t8 through the point
// sampler, at the full-screen triangle's coordinate.
#ifndef ZU_POSTEFFECT_SOURCE_HLSLI
#define ZU_POSTEFFECT_SOURCE_HLSLI

Texture2D txColor_Texture : register(t8);
SamplerState samPoint_Sampler : register(s0);

struct PostEffectIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy inside the used part of reserve-size targets, zw the screen position 0-1
};

float4 zuPostEffectSource(PostEffectIn input) { return txColor_Texture.Sample(samPoint_Sampler, input.uv.xy); }

#endif
