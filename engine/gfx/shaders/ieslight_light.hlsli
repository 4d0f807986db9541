// One IES light, added to the diffuse and specular targets: the light's profile (red of the
// profile texture at t8) by the direction to the surface, the inverse-square fall-off and, with
// param.x on, the contact shadow.
// Built twice: with the two targets (the separate program) and with one (ZU_EXLIGHT_ONE_TARGET).
#ifndef ZU_IESLIGHT_LIGHT_HLSLI
#define ZU_IESLIGHT_LIGHT_HLSLI
#include "exlight_common.hlsli"

Texture2D<float4> txIESMap_Texture : register(t8);

ExLightOut main(DeferredIn input)
{
    ExLightSurface e = zuExLightSurface(input, param.y);
    GSurface s = e.s;
    float3 P = e.P, L = e.L, N = s.N;
    float attenuation = colorAndIntensity.w * 10.0 / (e.d * e.d);
    if (attenuation < 1.0 / 256.0) discard;
    if (dot(N, L) < 0.0) return zuExLightResult(float3(0.0, 0.0, 0.0), float3(0.0, 0.0, 0.0));

    float3 a1 = normalize(transform[1].xyz);
    float3 a2 = normalize(transform[2].xyz);
    float u = (1.0 + dot(-a1, L)) * 0.5;
    float t = dot(a2, L);
    float v = L.x > 0.0 ? (1.0 - t) * 0.25 : (3.0 + t) * 0.25;
    float profile = max(zuBilinearClamp(txIESMap_Texture, float2(u, v)).r, 0.0);
    if (profile < 0.001) discard;
    if (param.x > 0.0)
    {
        float contact = zuContactShadow(e.lightPos, P);
        if (contact < 0.1) discard;
        profile *= contact;
    }

    Material m = zuMaterial(s, 1.0, 0.0);
    float3 V = normalize(eye_g.xyz - P);
    float3 diffuse = float3(0.0, 0.0, 0.0);
    float3 specular = float3(0.0, 0.0, 0.0);
    zuAddLight(m, N, V, L, colorAndIntensity.rgb * attenuation * profile, diffuse, specular);
    return zuExLightResult(diffuse, specular);
}

#endif
