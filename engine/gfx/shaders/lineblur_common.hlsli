// What the radial and the directional blur share: their 48-byte pushed block (b2), the source through
// the linear sampler, and the blur along a screen line of a length in screen units. No blur at or
// below 1/16 of a texel diagonal d; else 4, 8, 16 or 32 taps spread evenly over the line centred on
// the pixel (for lengths up to 3 d, 7 d, 15 d and beyond), each kept half a pixel inside the used
// part of the source, averaged with the pixel itself; alpha kept.
#ifndef ZU_LINEBLUR_COMMON_HLSLI
#define ZU_LINEBLUR_COMMON_HLSLI

#include "frame_constants.hlsli"

cbuffer zuPostEffectPushConstantPS : register(b2)
{
    float4 param0_g;
    float4 param1_g;
    float4 param2_g;
};

Texture2D txColor_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

struct PostEffectIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy inside the used part of reserve-size targets, zw the screen position 0-1
};

float4 zuLineBlur(float2 uv, float4 c0, float len, float2 direction, float d)
{
    if (len <= d / 16.0)
        return c0;
    float2 used = screenSize_g.xy * screenReserveSize_g.zw;
    float2 b = -len * direction * used;
    float2 limit = used - 0.5 / screenSize_g.xy;
    int taps;
    float step;
    if (len <= 3.0 * d) { taps = 2; step = 0.25; }
    else if (len <= 7.0 * d) { taps = 4; step = 0.125; }
    else if (len <= 15.0 * d) { taps = 8; step = 0.0625; }
    else { taps = 16; step = 0.03125; }
    float3 sum = c0.rgb;
    for (int i = 1; i <= taps; ++i)
    {
        float2 offset = float(i) * step * b;
        sum += txColor_Texture.Sample(samLinear_Sampler, min(uv + offset, limit)).rgb;
        sum += txColor_Texture.Sample(samLinear_Sampler, min(uv - offset, limit)).rgb;
    }
    return float4(sum / float(2 * taps + 1), c0.a);
}

#endif
