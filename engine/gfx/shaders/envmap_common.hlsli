// What the environment-map programs share: the two cube maps at t8 and t9 read through the linear
// sampler with the x of the direction negated, the surface of a G-buffer pixel (position, V, N, R)
// and the two outputs, "Radiance" and "Irradiance".
#ifndef ZU_ENVMAP_COMMON_HLSLI
#define ZU_ENVMAP_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "gbuffer_read.hlsli"

TextureCube txRadiance_Texture : register(t8);
TextureCube txIrradiance_Texture : register(t9);
SamplerState samLinear_Sampler : register(s1);

struct EnvMapOut
{
    float4 radiance : SV_Target0;
    float4 irradiance : SV_Target1;
};

struct EnvMapSurface
{
    float3 position;
    float3 N;
    float3 R;
    float level;   // the radiance level of the pixel's roughness
};

EnvMapSurface zuEnvMapSurface(int2 pixel, float2 screenUV)
{
    EnvMapSurface s;
    s.position = zuWorldPositionFromLinearDepth(screenUV, zuGBufferLinearDepth(pixel));
    float3 V = normalize(eye_g.xyz - s.position);
    s.N = zuGBufferNormal(pixel);
    s.R = -V + 2.0 * dot(V, s.N) * s.N;
    s.level = (zuGBufferSurface(pixel).y - qualitySwitch_g.y + 1.0) * 8.0;
    return s;
}

float3 zuEnvMapRadiance(EnvMapSurface s)
{
    return txRadiance_Texture.SampleLevel(samLinear_Sampler, float3(-s.R.x, s.R.y, s.R.z), s.level).rgb;
}

float3 zuEnvMapIrradiance(EnvMapSurface s)
{
    return txIrradiance_Texture.SampleLevel(samLinear_Sampler, float3(-s.N.x, s.N.y, s.N.z), 0.0).rgb;
}

#endif
