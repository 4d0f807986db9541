// One direction of the sixteen-point blur: w0 x the image at uv plus, for k = 1 to 7, wk x the image
// at (s + k step) x U and (s - k step) x U (s the viewport position, U the used part of reserve-size
// targets), each position kept within U less one texel of the image; the four channels. The step
// and the weights are records 1 and 2 of the post-effect block.
#ifndef ZU_BLUR16POINT_COMMON_HLSLI
#define ZU_BLUR16POINT_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"

Texture2D txColor_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

static const uint kBlur16Record = 1;

// axis (1, 0) for x, (0, 1) for y.
float4 zuBlur16Along(float4 uv, float2 axis)
{
    zuPostEffectRecord r = pe_g[kBlur16Record];
    float w[8] = { r.param1.x, r.param1.y, r.param1.z, r.param1.w, r.param2.x, r.param2.y, r.param2.z, r.param2.w };
    float2 used = screenSize_g.xy * screenReserveSize_g.zw;
    float width, height;
    txColor_Texture.GetDimensions(width, height);
    float2 limit = used - float2(1.0 / width, 1.0 / height);
    float2 step = axis * r.param0.xy;
    float4 sum = txColor_Texture.SampleLevel(samLinear_Sampler, uv.xy, 0.0) * w[0];
    for (int k = 1; k < 8; ++k) {
        sum += w[k] * txColor_Texture.SampleLevel(samLinear_Sampler, min((uv.zw + k * step) * used, limit), 0.0);
        sum += w[k] * txColor_Texture.SampleLevel(samLinear_Sampler, min((uv.zw - k * step) * used, limit), 0.0);
    }
    return sum;
}

#endif
