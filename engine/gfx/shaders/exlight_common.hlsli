// The block of one IES or projective spot light (pushed, b7, 96 bytes) and what both programs do
// first: the light's position is the fourth row of its transform; only lit pixels whose light bit
// the light carries are drawn.
#ifndef ZU_EXLIGHT_COMMON_HLSLI
#define ZU_EXLIGHT_COMMON_HLSLI

#include "deferred_common.hlsli"

cbuffer zuConstantBufferExLight : register(b7)
{
    float4 transform[4];       // rows: the light's x, y and z axes, then its position
    float4 colorAndIntensity;
    float4 param;
};

// The separate programs add the light to the diffuse and specular targets; a program that defines
// ZU_EXLIGHT_ONE_TARGET first adds their sum to one target.
#ifdef ZU_EXLIGHT_ONE_TARGET
struct ExLightOut
{
    float4 light : SV_Target0;
};
#else
struct ExLightOut
{
    float4 diffuse : SV_Target0;
    float4 specular : SV_Target1;
};
#endif

// The lit surface and where the light lies from it. Pixels without the lit flag, whose light bit the
// light lacks (the mask in param.z) or farther than `limit` from the light are discarded.
struct ExLightSurface
{
    GSurface s;
    float3 P;
    float3 lightPos;
    float3 L;      // towards the light
    float d;       // the distance, at least 0.00001
};

ExLightSurface zuExLightSurface(DeferredIn input, float limit)
{
    ExLightSurface e;
    e.s = zuReadGBuffer(input);
    if ((e.s.flags & ZU_GBUFFER_FLAG_LIT) == 0) discard;
    if ((asuint(param.z) & zuLightBit(e.s)) == 0) discard;
    e.P = zuWorldPositionFromLinearDepth(input.uv.zw, e.s.depth);
    e.lightPos = transform[3].xyz;
    float3 toLight = e.lightPos - e.P;
    float dist = length(toLight);
    if (dist > limit) discard;
    e.d = max(dist, 0.00001);
    e.L = toLight / e.d;
    return e;
}

// Added onto what the basic lights wrote; alpha 0 leaves the targets' alpha as it was.
ExLightOut zuExLightResult(float3 diffuse, float3 specular)
{
    ExLightOut o;
#ifdef ZU_EXLIGHT_ONE_TARGET
    o.light = float4(diffuse + specular, 0.0);
#else
    o.diffuse = float4(diffuse, 0.0);
    o.specular = float4(specular, 0.0);
#endif
    return o;
}

#endif
