// The colour-only pixel programs: the albedo colour, or the albedo texture's colour with its alpha
// times the colour's, blended toward the detail texture by the detail's alpha and scaled by the
// add-blend scale. By define:
//   BLENDED    the blended surface: alpha test, then the emissive term (c x emissive.a + emissive.rgb,
//              clamped at 0) and the alpha times the depth fade against the scene behind it;
//   (none)     an opaque surface: the colour as it is and, in the second target, the object's id;
//   ALPHATEST  discards below the threshold while the material's alpha test is on;
//   DITHER     also discards by the 8 x 8 ordered-dither threshold of the pixel below an alpha of 0.999;
//   ZPREPASS   the depth-only twin: the tests of its name and no colour (the depth pre-pass has no
//              colour target).

#include "../../../shaders/shader_common.hlsli"
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"
#include "mesh_coloronly.hlsli"

Texture2D txColor_Texture : register(t0);
Texture2D txColorDetail_Texture : register(t1);
Texture2D txPosition_Texture : register(t11);
SamplerState samPoint_Sampler : register(s5);
SamplerState samLinear_Sampler : register(s6);

bool zuOn(float flag) { return flag > 0.5; }

// The surface's alpha: the texture's when the material uses it, times the colour's.
float zuColorOnlyAlpha(zuColorOnlySurface input)
{
    float a = zuOn(colorOnlyUseAlbedo) ? txColor_Texture.Sample(samLinear_Sampler, input.uv.xy).a : 1.0;
    return a * colorOnlyAlbedoColor.a;
}

// The 8 x 8 ordered-dither threshold (B + 1) / 64 of the cell the world position falls in on screen
// (from the frame's view-projection and screen size; y as the projection gives it, not flipped).
float zuColorOnlyDitherThreshold(float4 world)
{
    static const uint kBayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                    12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                    3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                    15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    float4 clip = mul(float4(world.xyz, 1.0), viewProjection_g);
    float2 ndc = clip.xy / clip.w;
    uint2 cell = uint2(floor((ndc * 0.5 + 0.5) * screenSize_g.xy)) & 7;
    return float(kBayer[cell.y * 8 + cell.x] + 1) / 64.0;
}

// Alpha test (a - threshold x switch < 0 discards; the switch is -1 while off) and, with DITHER, the
// ordered dither below an alpha of 0.999.
void zuColorOnlyTests(float a, float4 world)
{
#if defined(BLENDED) || defined(ALPHATEST)
    clip(a - colorOnlyAlphaTestThreshold * colorOnlyAlphaTest);
#endif
#if defined(DITHER)
    if (a < 0.999) clip(a - zuColorOnlyDitherThreshold(world));
#endif
}

float3 zuColorOnlyColor(zuColorOnlySurface input)
{
    float3 c = zuOn(colorOnlyUseAlbedo) ? txColor_Texture.Sample(samLinear_Sampler, input.uv.xy).rgb
                                         : colorOnlyAlbedoColor.rgb;
    if (zuOn(colorOnlyUseAlbedoDetail)) {
        float4 detail = txColorDetail_Texture.Sample(samLinear_Sampler, input.uv.zw);
        c += (detail.rgb - c) * detail.a;
    }
    return c * colorOnlyAddBlendScale;
}

#if defined(BLENDED)
// The fade toward the scene behind the fragment: the distance to the scene point of the linear depth
// under the pixel, over the start, saturated and raised to the power. A start of 0 or less fades
// nothing, and a power of 0 gives 1 (never 0 / 0 or 0 to the power 0).
float zuColorOnlyDepthFade(float4 clipPosition, float3 world)
{
    if (!(colorOnlyDepthFadeStart > 0.0) || colorOnlyDepthFadePower == 0.0) return 1.0;
    float2 uv = zuClipToUV(clipPosition.xy / clipPosition.w);
    float2 texel = min(uv * screenSize_g.xy, screenSize_g.xy - 1.0) * screenReserveSize_g.zw;
    float t = txPosition_Texture.SampleLevel(samPoint_Sampler, texel, 0).r;
    float2 centre = (trunc(uv * screenSize_g.xy) + 0.5) * screenSize_g.zw;
    float3 scene = zuWorldPositionFromLinearDepth(centre, t);
    return exp2(log2(saturate(length(scene - world) / colorOnlyDepthFadeStart)) * colorOnlyDepthFadePower);
}

float4 main(zuColorOnlySurface input) : SV_Target0
{
    float a = zuColorOnlyAlpha(input);
    zuColorOnlyTests(a, input.world);
    float3 c = emissive_g.w * zuColorOnlyColor(input) + emissive_g.xyz;
    float fade = zuOn(colorOnlyDepthFadeUse) ? zuColorOnlyDepthFade(input.clip, input.world.xyz) : 1.0;
    return float4(max(c, 0.0), fade * input.color.a * a);
}
#elif defined(ZPREPASS)
#if defined(ALPHATEST)
void main(zuColorOnlySurface input)
{
    zuColorOnlyTests(zuColorOnlyAlpha(input), input.world);
}
#else
void main(float4 position : SV_Position)
{
}
#endif
#else
struct ColorOnlyOutput
{
    float4 color : SV_Target0;
    uint id : SV_Target1;
};

ColorOnlyOutput main(zuColorOnlySurface input)
{
    float a = zuColorOnlyAlpha(input);
    zuColorOnlyTests(a, input.world);
    ColorOnlyOutput output;
    output.color = float4(zuColorOnlyColor(input), a * input.color.a);
    output.id = colorOnlyUID;
    return output;
}
#endif
