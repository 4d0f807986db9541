// The deferred lighting of every lit pixel into two targets, diffuse and specular: the directional
// light through its screen-space shadow, the ambient irradiance, and the point (at most 200), area
// (8) and spot (16) lights of the light lists. Pixels without a draw and colour-only objects get 0.
// With ZU_BASIC_LIGHTS_SUN_ONLY 1 (deferredbasiclights_sun.pso), the same without the lists' loops,
// for frames whose lists are empty: the loops cost the software GPU about a third of the pass even
// when they run no iteration.
#include "deferred_common.hlsli"

#ifndef ZU_BASIC_LIGHTS_SUN_ONLY
#define ZU_BASIC_LIGHTS_SUN_ONLY 0
#endif

// The pass's post-effect records (holder constant buffer 3): 64 of three float4 each.
cbuffer zuPostEffectPS : register(b2)
{
    float4 pe_g[192];
};

cbuffer ConstantBufferPointLight : register(b3)
{
    int4 pointLightParami_g;     // x the count
    float4 paramArray_g[800];    // four a light
};

cbuffer ConstantBufferAreaLight : register(b5)
{
    int4 areaLightParami_g;
    float4 areaLightParamArray_g[40];   // five a light
};

cbuffer ConstantBufferSpotLight : register(b6)
{
    int4 spotLightParami_g;
    float4 spotLightParamArray_g[48];   // three a light
};

Texture2D<float4> txIrradiance_Texture : register(t9);
Texture2D<float> aoMap_Texture : register(t11);
Texture2D<float4> txRenderedShadow_Texture : register(t12);

static const uint kDeferredLightingRecord = 9;

struct LightsOut
{
    float4 diffuse : SV_Target0;
    float4 specular : SV_Target1;
};

LightsOut main(DeferredIn input)
{
    LightsOut o;
    o.diffuse = float4(0.0, 0.0, 0.0, 1.0);
    o.specular = float4(0.0, 0.0, 0.0, 1.0);
    GSurface s = zuReadGBuffer(input);
    if (!s.drawn || s.record.param0.x == ZU_DRAW_KIND_COLOR_ONLY)
    {
        o.diffuse = float4(0.0, 0.0, 0.0, 0.0);
        o.specular = float4(0.0, 0.0, 0.0, 0.0);
        return o;
    }

    float3 P = zuWorldPositionFromLinearDepth(input.uv.zw, s.depth);
    float3 V = normalize(eye_g.xyz - P);
    float3 N = s.N;
    float ao = (s.record.param0.z & ZU_MASK_SSAO) != 0 ? aoMap_Texture.Sample(samPoint_Sampler, input.uv.xy) : 1.0;
    ao = min(ao, s.surface.x);
    Material m = zuMaterial(s, ao, pe_g[kDeferredLightingRecord * 3].y);
    uint lightBit = zuLightBit(s);
    float3 diffuse = float3(0.0, 0.0, 0.0);
    float3 specular = float3(0.0, 0.0, 0.0);

    // The directional light through the screen-space shadow.
    float shadow = txRenderedShadow_Texture.Sample(samPoint_Sampler, input.uv.xy).x;
    if ((asuint(lightDir_g.w) & lightBit) != 0 && shadow > 1.0e-9)
    {
        float3 d = float3(0.0, 0.0, 0.0);
        float3 sp = float3(0.0, 0.0, 0.0);
        zuAddLight(m, N, V, lightDir_g.xyz, lightColor_g.rgb * shadow, d, sp);
        diffuse += d * lightColor_g.w;
        specular += sp * lightColor_g.w;
    }

    // Ambient: the irradiance over its accumulated weight.
    float4 irradiance = txIrradiance_Texture.Sample(samPoint_Sampler, input.uv.xy);
    diffuse += m.coloredOcclusion * (irradiance.rgb / max(irradiance.a, 0.001)) * qualitySwitch_g.w * s.albedo *
               (1.0 - s.surface.z);

#if !ZU_BASIC_LIGHTS_SUN_ONLY
    // Point lights.
    int pointCount = min(pointLightParami_g.x, 200);
    for (int i = 0; i < pointCount; ++i)
    {
        float4 p0 = paramArray_g[i * 4 + 0];
        float4 p1 = paramArray_g[i * 4 + 1];
        float4 p2 = paramArray_g[i * 4 + 2];
        float4 p3 = paramArray_g[i * 4 + 3];
        if ((asuint(p3.w) & lightBit) == 0) continue;
        float3 toLight = p0.xyz - P;
        float dist = length(toLight);
        if (dist > abs(p2.x)) continue;
        if (dot(N, toLight) < 0.0) continue;
        if (p3.x < 2.0 && dot(P - p0.xyz, p3.xyz) < 0.0) continue;
        float contact = 1.0;
        if (p2.x > 0.0)
        {
            contact = zuContactShadow(p0.xyz, P);
            if (contact < 0.0001) continue;
        }
        float x = dist * p0.w;
        float fall = saturate(1.0 - x * x * x * x);
        float range = max(dist, abs(p2.y));
        float attenuation = fall * fall * p1.w / (range * range) * contact;
        zuAddLight(m, N, V, toLight / max(dist, 0.00001), p1.rgb * attenuation, diffuse, specular);
    }

    // Area lights: the nearest point of the rectangle.
    int areaCount = min(areaLightParami_g.x, 8);
    for (int j = 0; j < areaCount; ++j)
    {
        float4 q0 = areaLightParamArray_g[j * 5 + 0];
        float4 q1 = areaLightParamArray_g[j * 5 + 1];
        float4 q2 = areaLightParamArray_g[j * 5 + 2];
        float4 q3 = areaLightParamArray_g[j * 5 + 3];
        float4 q4 = areaLightParamArray_g[j * 5 + 4];
        if ((asuint(q0.w) & lightBit) == 0) continue;
        float3 fromCentre = P - q0.xyz;
        if (dot(fromCentre, fromCentre) > q1.w * q1.w) continue;
        float3 onPlane = fromCentre - dot(fromCentre, q1.xyz) * q1.xyz;
        float a = clamp(dot(onPlane, q3.xyz) / max(q3.w * q3.w, 1.0e-12), -1.0, 1.0);
        float b = clamp(dot(onPlane, q4.xyz) / max(q4.w * q4.w, 1.0e-12), -1.0, 1.0);
        float3 toLight = q0.xyz + a * q3.xyz + b * q4.xyz - P;
        if (dot(N, toLight) < 0.0) continue;
        float dist = max(length(toLight), 0.00001);
        float strength = max(dot(N, q1.xyz), 0.0) * q2.w / (dist * dist);
        zuAddLight(m, N, V, toLight / dist, q2.rgb * strength, diffuse, specular);
    }

    // Spot lights: a negative intensity lights diffuse and specular, a positive one diffuse only.
    int spotCount = min(spotLightParami_g.x, 16);
    for (int k = 0; k < spotCount; ++k)
    {
        float4 s0 = spotLightParamArray_g[k * 3 + 0];
        float4 s1 = spotLightParamArray_g[k * 3 + 1];
        float4 s2 = spotLightParamArray_g[k * 3 + 2];
        if ((asuint(s0.w) & lightBit) == 0) continue;
        float3 toLight = s0.xyz - P;
        float dist = max(length(toLight), 0.00001);
        float3 L = toLight / dist;
        if (dot(s1.xyz, -L) < s1.w) continue;
        float intensity = abs(s2.w);
        if (dist > 20.0 * intensity) continue;
        float3 sp = float3(0.0, 0.0, 0.0);
        zuAddLight(m, N, V, L, s2.rgb * (intensity / (dist * dist)), diffuse, sp);
        if (s2.w < 0.0) specular += sp;
    }
#endif

    o.diffuse = float4(diffuse, 1.0);
    o.specular = float4(specular, 1.0);
    return o;
}
