// The movie's forward colour: the frame under the surface's texture coordinates times the albedo
// colour (whose alpha carries the object's), alpha tested while the test is on, scaled by the
// add-blend scale and the emissive scale with the emissive colour added, and its alpha faded toward
// the scene behind it while the depth fade is on (a start of 0 or less, or a power of 0, fades
// nothing).

#include "../../../shaders/shader_common.hlsli"
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"

cbuffer zuConstantBufferMovieMaterial : register(b5)
{
    float4 emissive_g;             // rgb: colour x intensity, a: scale
    float4 movieMeshAlbedoColor;
    float movieAlphaTest;          // 1 on, -1 off
    float movieDepthFadeUse;
    float movieDepthFadeStart;
    float movieDepthFadePower;
    float movieAddBlendScale;
    float movieAlphaTestThreshold;
    int movieAlbedoUVChannel;
    float moviePadding;
};

Texture2D txColor_Texture : register(t0);
Texture2D txPosition_Texture : register(t11);
SamplerState samPoint_Sampler : register(s5);
SamplerState samLinear_Sampler : register(s6);

struct MoviePixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};

// The distance to the scene point of the linear depth under the pixel, over the start, saturated and
// raised to the power.
float zuMovieDepthFade(float2 pixel, float3 world)
{
    if (!(movieDepthFadeStart > 0.0) || movieDepthFadePower == 0.0) return 1.0;
    float2 texel = min(pixel, screenSize_g.xy - 0.5) * screenReserveSize_g.zw;
    float t = txPosition_Texture.SampleLevel(samPoint_Sampler, texel, 0).r;
    float2 centre = (floor(pixel) + 0.5) * screenSize_g.zw;
    float3 scene = zuWorldPositionFromLinearDepth(centre, t);
    return exp2(log2(saturate(length(scene - world) / movieDepthFadeStart)) * movieDepthFadePower);
}

float4 main(MoviePixelInput input) : SV_Target0
{
    float4 frame = txColor_Texture.Sample(samLinear_Sampler, input.uv);
    float4 c = frame * movieMeshAlbedoColor;
    clip(c.a - movieAlphaTestThreshold * movieAlphaTest);
    float3 rgb = emissive_g.w * c.rgb * movieAddBlendScale + emissive_g.xyz;
    float fade = movieDepthFadeUse > 0.5 ? zuMovieDepthFade(input.position.xy, input.world.xyz) : 1.0;
    return float4(max(rgb, 0.0), c.a * fade);
}
