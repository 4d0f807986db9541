// One projective spot light, added to the diffuse and specular targets: the image at t8 projected
// along minus the light's y axis over a cone of param.x degrees (param.y the image's aspect), the
// inverse-square fall-off and, with param.w positive, the contact shadow.
// Built twice: with the two targets (the separate program) and with one (ZU_EXLIGHT_ONE_TARGET).
#ifndef ZU_PROJECTIVESPOTLIGHT_LIGHT_HLSLI
#define ZU_PROJECTIVESPOTLIGHT_LIGHT_HLSLI
#include "exlight_common.hlsli"

Texture2D<float4> txSpotLightMap_Texture : register(t8);

ExLightOut main(DeferredIn input)
{
    ExLightSurface e = zuExLightSurface(input, abs(param.w));
    GSurface s = e.s;
    float3 P = e.P, L = e.L, N = s.N;
    if (dot(N, L) < 0.0) return zuExLightResult(float3(0.0, 0.0, 0.0), float3(0.0, 0.0, 0.0));
    if (dot(normalize(-transform[1].xyz), -L) < 0.0) discard;

    float hw = min(param.x / 180.0, 1.0);
    float vw = min(param.x * param.y / 180.0, 1.0);
    float a = dot(normalize(transform[0].xyz), L);
    float b = dot(normalize(transform[2].xyz), L);
    if (abs(a) >= hw || abs(b) >= vw) discard;
    float4 image = zuBilinearClamp(txSpotLightMap_Texture, float2(1.0 - (a / hw + 1.0) * 0.5, 1.0 - (b / vw + 1.0) * 0.5));
    float contact = param.w > 0.0 ? zuContactShadow(e.lightPos, P) : 1.0;
    // The intensity enters twice.
    float3 E = colorAndIntensity.rgb * image.rgb * image.a * colorAndIntensity.w * colorAndIntensity.w / (e.d * e.d) *
               contact;

    Material m = zuMaterial(s, 1.0, 0.0);
    float3 V = normalize(eye_g.xyz - P);
    float3 diffuse = float3(0.0, 0.0, 0.0);
    float3 specular = float3(0.0, 0.0, 0.0);
    zuAddLight(m, N, V, L, E, diffuse, specular);
    return zuExLightResult(diffuse, specular);
}

#endif
