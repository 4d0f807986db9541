// What the two fog layers share: the layer's block (pushed, b2), the scene point of a pixel and the
// blend of a target colour over the pixel by its distance and height factors.
//
// The scene point comes from the G-buffer's linear depth (RT4, the view distance along the view
// direction) through the pixel centre. Both divisors are kept at least 1e-4, so an end of 0 or equal
// height start and end give a step, not an infinite or undefined factor.
#ifndef ZU_FOG_COMMON_HLSLI
#define ZU_FOG_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "draw_parameters.hlsli"
#include "posteffect_source.hlsli"

cbuffer zuConstantBufferColorFog : register(b2)
{
    float4 param0_g;        // start, end (the range's length), power, blend
    float4 param1_g;        // hue (degrees), saturation, brightness, sky ratio
    float4 param2_g;        // height start, height end, height power, 0
    float4 color_g;         // colour rgb, intensity
    float4 huematrix_g[4];  // the hue's rotation, its rows as stored
};

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D<float> txGBuffer4_Texture : register(t4);

static const uint ZU_EFFECT_FOG = 0x20;
static const float ZU_FOG_MIN_DIVISOR = 1.0e-4;

// The fogged colour of the pixel: `target` blended over c by both factors, alpha 1; c itself where
// the pixel's object takes no fog.
float4 zuApplyFog(PostEffectIn input, float4 c, float3 target)
{
    int2 pixel = int2(input.position.xy);
    uint drawIndex = txGBuffer3_Texture.Load(int3(pixel, 0));
    zuDrawParameter record = zuDrawRecord(drawIndex);
    if ((record.param0.z & ZU_EFFECT_FOG) == 0)
        return float4(c.rgb, 1.0);

    float2 centre = (floor(input.position.xy) + 0.5) * screenSize_g.zw;
    float3 P = zuWorldPositionFromLinearDepth(centre, txGBuffer4_Texture.Load(int3(pixel, 0)));
    float dist = length(P - eye_g.xyz);

    float w = (zuGBufferHasDraw(drawIndex) && record.param0.x != ZU_DRAW_KIND_COLOR_ONLY) ? 1.0 : 0.0;
    w = min(w + param1_g.w, 1.0);
    float fd = w * pow(min(max(dist - param0_g.x, 0.0) / max(param0_g.y, ZU_FOG_MIN_DIVISOR), 1.0), param0_g.z);
    float band = max(abs(param2_g.x - param2_g.y), ZU_FOG_MIN_DIVISOR);
    float fh = w * pow(1.0 - min(abs(P.y - param2_g.x) / band, 1.0), param2_g.z);
    float blend = param0_g.w;
    return float4(c.rgb + (fd * blend) * (fh * blend) * (target - c.rgb), 1.0);
}

#endif
