// The motion blur's gather (record 22: o, the sample limit u, the front-blur sign, 1 / (u + 1); the
// screen size and its ratio to the jitter texture; 1 / reserve size and the tile target's viewport
// scale). A pixel whose object lacks the motion-blur bit, or whose neighbourhood moves at most 0.7072
// pixel, keeps its colour. Otherwise up to min(2 x max speed, u) samples along the neighbourhood's
// velocity (odd ones along the pixel's own while front blur is off), jittered by the luma of the
// jitter texture, each weighted by the soft depth tests times the cones of both speeds plus twice the
// product of their cylinders; a sample whose object lacks the bit weighs nothing. A speed of 0 takes
// the weights' limit as the speed goes to 0 (no division by it).
// ZU_GATHER_BILINEAR reads each sample with the linear sampler at its position over the reserve size;
// otherwise the sample's texel is loaded.
#include "motionblur_common.hlsli"

Texture2D txColor_Texture : register(t8);
Texture2D txNeighborMax_Texture : register(t10);
Texture2D txRandom_Texture : register(t11);
Texture2D txVelocity_Texture : register(t12);
Texture2D<float> txGBuffer4_Texture : register(t4);
SamplerState samLinear_Sampler : register(s1);
SamplerState samPointWrap_Sampler : register(s3);

float zuCone(float d, float v) { return v > 0.0 ? max(1.0 - d / v, 0.0) : (d > 0.0 ? 0.0 : 1.0); }

float zuCylinder(float d, float v, float o)
{
    float y = v > 0.0 ? saturate((d / o - 0.95 * v) / (0.1 * v)) : (d > 0.0 ? 1.0 : 0.0);
    return 1.0 - y * y * (3.0 - 2.0 * y) / o;
}

bool zuBlurred(int2 pixel) { return (zuPostEffectMask(pixel) & ZU_EFFECT_MOTION_BLUR) != 0; }

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    zuPostEffectRecord r = pe_g[kMotionBlurRecord];
    float o = r.param0.x;
    int2 p = int2(position.xy);
    float4 C = txColor_Texture.Load(int3(p, 0));
    if (!zuBlurred(p))
        return C;
    float2 vn = zuDecodeVelocity(txNeighborMax_Texture.SampleLevel(samLinear_Sampler, uv.zw * r.param2.zw, 0)) * o;
    if (length(vn) <= 0.707206786)
        return C;
    float2 vc = zuDecodeVelocity(txVelocity_Texture.Load(int3(p, 0))) * o;
    float speedC = length(vc);
    int n = min(int(2.0 * max(max(length(vn), speedC), 1.0)), int(r.param0.y));
    float wc = 1.0 / max(speedC, 0.707106769);
    float3 noise = txRandom_Texture.SampleLevel(samPointWrap_Sampler, uv.zw * r.param1.zw, 0).rgb;
    float j = dot(noise, float3(0.299, 0.587, 0.114)) - 0.5;
    float zc = txGBuffer4_Texture.Load(int3(p, 0));
    float4 sum = wc * C;
    float weights = wc;
    int2 last = int2(r.param1.xy) - 1;
    for (int i = 0; i < n; ++i) {
        if (i == (n - 1) / 2)
            continue;
        float2 direction = ((i & 1) != 0 && r.param0.z > 0.0) ? vc : vn;
        float t = 2.0 * (float(i) + j + 1.0) / float(n + 1) - 1.0;
        int2 s = clamp(int2(round(float2(p) + direction * t)), int2(0, 0), last);
        if (!zuBlurred(s))
            continue;
        float speedS = length(zuDecodeVelocity(txVelocity_Texture.Load(int3(s, 0))) * o);
        float zs = txGBuffer4_Texture.Load(int3(s, 0));
        float d = length(float2(p - s));
        float f = saturate(1.0 - (zs - zc) * 100.0);
        float b = saturate(1.0 - (zc - zs) * 100.0);
        float w = f * zuCone(d, speedS) + b * zuCone(d, speedC) + 2.0 * zuCylinder(d, speedS, o) * zuCylinder(d, speedC, o);
#if defined(ZU_GATHER_BILINEAR)
        float4 sampleColour = txColor_Texture.SampleLevel(samLinear_Sampler, float2(s) * r.param2.xy, 0);
#else
        float4 sampleColour = txColor_Texture.Load(int3(s, 0));
#endif
        sum += w * sampleColour;
        weights += w;
    }
    return float4((sum / weights).rgb, C.a);
}
