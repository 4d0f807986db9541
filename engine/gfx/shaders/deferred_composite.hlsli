// The image-based composite of the deferred resolver: the diffuse and specular sums of the lights
// plus the environment's specular (with the screen-space reflections where ZU_WITH_SSR is 1) under
// the coloured occlusion, then the object's emissive; unlit pixels show the forward colour.
//
// The block (pushed, b2): peParam0_g = (reflection weight, occlusion colour blend, z, w); the lit
// colour is scaled by max(emissive.w - z + w, 0) and the emissive colour added times 1 - w.
#ifndef ZU_DEFERRED_COMPOSITE_HLSLI
#define ZU_DEFERRED_COMPOSITE_HLSLI

#include "deferred_common.hlsli"

cbuffer zuPostEffectPS : register(b2)
{
    float4 peParam0_g;
    float4 peParam1_g;
    float4 peParam2_g;
};

SamplerState samLinearClamp_Sampler : register(s3);

Texture2D<float4> txEnvironment_Texture : register(t8);
Texture2D<float4> txEnvironmentBRDF_Texture : register(t10);
Texture2D<float> aoMap_Texture : register(t11);
#if ZU_WITH_SSR
Texture2D<float4> txSSReflection_Texture : register(t12);
#endif
Texture2D<float4> txTempDiffuse_Texture : register(t13);
Texture2D<float4> txTempSpec_Texture : register(t14);
Texture2D<float4> txForward_Texture : register(t16);

float4 zuComposite(DeferredIn input)
{
    GSurface s = zuReadGBuffer(input);
    float3 colour;
    if ((s.flags & ZU_GBUFFER_FLAG_LIT) == 0 || s.record.param0.x == ZU_DRAW_KIND_COLOR_ONLY)
    {
        colour = txForward_Texture.Sample(samLinearClamp_Sampler, input.uv.xy).rgb;
    }
    else
    {
        float3 P = zuWorldPositionFromLinearDepth(input.uv.zw, s.depth);
        float3 V = normalize(eye_g.xyz - P);
        float ao = (s.record.param0.z & ZU_MASK_SSAO) != 0 ? aoMap_Texture.Sample(samPoint_Sampler, input.uv.xy) : 1.0;
        ao = min(ao, s.surface.x);
        Material m = zuMaterial(s, ao, peParam0_g.y);
        float2 brdf = zuBilinearClamp(txEnvironmentBRDF_Texture, float2(saturate(dot(s.N, V)), m.roughness)).rg;
        float4 radiance = txEnvironment_Texture.Sample(samPoint_Sampler, input.uv.xy);
        float3 env = radiance.rgb / max(radiance.a, 0.001);
#if ZU_WITH_SSR
        float4 reflection = txSSReflection_Texture.Sample(samLinear_Sampler, input.uv.xy);
        env = lerp(env, reflection.rgb, reflection.a * peParam0_g.x);
#endif
        float3 envSpecular = (m.F0 * brdf.x + brdf.y) * env * qualitySwitch_g.z;
        colour = txTempDiffuse_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb +
                 txTempSpec_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb + envSpecular * m.coloredOcclusion;
    }
    if (s.drawn)
    {
        float4 e = s.record.emissive;
        float z = peParam0_g.z, w = peParam0_g.w;
        colour = max(max(e.w - z + w, 0.0) * colour + e.rgb * (1.0 - w), 0.0);
    }
    return float4(colour, 1.0);
}

#endif
