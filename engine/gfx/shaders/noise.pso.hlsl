// Film grain: three value noises over the screen (red at the screen size, green and blue at the size
// plus and minus the scale), lifted and blended over the pixels whose object asks for it; the others
// keep their colour. Alpha 1.
#define ZU_POSTEFFECT_OWN_BLOCK
#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

cbuffer zuConstantBufferNoise : register(b2)
{
    float4 param0_g;   // x blend ratio, y scale
    float4 param1_g;   // x lift, y and z this frame's random numbers
};

float zuLatticeHash(float2 i) { return frac(sin(dot(i, float2(127.1, 311.7))) * 43758.5469); }

float zuValueNoise(float2 q)
{
    float2 i = floor(q);
    float2 f = q - i;
    float2 w = f * f * (3.0 - 2.0 * f);
    float a = zuLatticeHash(i);
    float b = zuLatticeHash(i + float2(1.0, 0.0));
    float c = zuLatticeHash(i + float2(0.0, 1.0));
    float d = zuLatticeHash(i + float2(1.0, 1.0));
    return lerp(lerp(a, b, w.x), lerp(c, d, w.x), w.y);
}

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    if ((zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_GRAIN) == 0)
        return float4(c.rgb, 1.0);
    float lift = param1_g.x, scale = param0_g.y;
    float a = max(1.0 - lift, 0.0);
    float2 p = (input.uv.xy + param1_g.yz) * scale;
    float2 size = screenSize_g.xy;
    float3 n = float3(zuValueNoise(p * size), zuValueNoise(p * (size + scale)), zuValueNoise(p * (size - scale)));
    float3 grain = saturate(abs(n) * a + lift);
    return float4(lerp(c.rgb, grain, param0_g.x), 1.0);
}
