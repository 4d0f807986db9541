// The lens dirt: the bloom at t8 times the dirt image at t9 (over the whole screen) times the dirt
// scale (record 19 of the post-effect block), where the pixel's object receives the overlay (0x2);
// 0 elsewhere (all four channels). Added onto the scene colour.
#include "posteffect_common.hlsli"

Texture2D txColor_Texture : register(t8);
Texture2D txDirt_Texture : register(t9);
SamplerState samLinear_Sampler : register(s1);

static const uint kLensDirtRecord = 19;

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    if ((zuPostEffectMask(int2(position.xy)) & ZU_EFFECT_BLOOM_OVERLAY) == 0)
        return 0.0;
    float4 source = txColor_Texture.SampleLevel(samLinear_Sampler, uv.xy, 0.0);
    float4 dirt = txDirt_Texture.SampleLevel(samLinear_Sampler, uv.zw, 0.0);
    return source * dirt * pe_g[kLensDirtRecord].param0.x;
}
