// One direction of the depth-aware blur of a one-channel image (t9). A pixel of no object (RT3 0) or
// of a colour-only object (kind 5) keeps its value c. Otherwise, at view distance z, the radius is
// R = width / (tan(field of view / 2) z) of the viewport and the threshold T = limit / (far - near) in
// stored depth; the taps at +-(k^2 / 96) R along the axis (k = 1 ... 8; coordinates scaled by
// peParam0.xy to the used part and clamped to peParam0.zw) whose stored depth differs from the
// pixel's by T or more count as c; the result is 0.034047 c plus each tap pair by its weight.
#ifndef ZU_SSAOBLUR_COMMON_HLSLI
#define ZU_SSAOBLUR_COMMON_HLSLI

#include "draw_parameters.hlsli"
#include "frame_constants.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D<float> txGBuffer4_Texture : register(t4);
Texture2D<float> txInput_Texture : register(t9);
SamplerState samPoint_Sampler : register(s0);

cbuffer SSAOBlur : register(b2)
{
    float4 peParam0_g;   // the used part: vw / W, vh / H; its last texel: (vw - 1) / W, (vh - 1) / H
    float4 peParam1_g;   // w the width
    float4 peParam2_g;   // w the limit
};

static const float kSSAOBlurCentre = 0.034047;
static const float kSSAOBlurWeights[8] = { 0.067596, 0.121337, 0.118970, 0.072358, 0.045063, 0.030127, 0.020914, 0.006612 };

float zuSSAOBlurAlong(float4 position, float4 uv, float2 axis)
{
    const int2 pixel = int2(position.xy);
    const float c = txInput_Texture.Load(int3(pixel, 0));
    const uint stored = txGBuffer3_Texture.Load(int3(pixel, 0));
    if (!zuGBufferHasDraw(stored) || drawParam_g[stored].param0.x == ZU_DRAW_KIND_COLOR_ONLY)
        return c;
    const float d = txGBuffer4_Texture.Load(int3(pixel, 0));
    const float z = cameraParam_g.z + d * (cameraParam_g.w - cameraParam_g.z);
    const float R = peParam1_g.w / (cameraParamPreCalc_g.y * z);
    const float T = cameraParamPreCalc_g.x * peParam2_g.w;
    float sum = kSSAOBlurCentre * c;
    for (int k = 1; k <= 8; ++k) {
        const float2 offset = axis * (float(k * k) / 96.0) * R;
        for (int side = -1; side <= 1; side += 2) {
            const float2 at = min((uv.zw + float(side) * offset) * peParam0_g.xy, peParam0_g.zw);
            float tap = txInput_Texture.SampleLevel(samPoint_Sampler, at, 0.0);
            if (abs(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, at, 0.0) - d) >= T)
                tap = c;
            sum += kSSAOBlurWeights[k - 1] * tap;
        }
    }
    return sum;
}

#endif
