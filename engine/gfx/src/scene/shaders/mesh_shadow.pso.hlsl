// The shadow-map programs: a caster's depth in the cascade's layer (the depth array takes it by
// itself) and its two moments in the variance maps' layer: (d, d^2), or (e^(k d), e^(2 k d)) with the
// cascade's exponent k when its block gives one. ALPHATEST and DITHER discard as the material says.
#if defined(ALPHATEST) || defined(DITHER)
#include "mesh_pixel_common.hlsli"

struct zuShadowPixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};
#else
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"

struct zuShadowPixelInput
{
    float4 position : SV_Position;
};
#endif

float4 main(zuShadowPixelInput input) : SV_Target0
{
#if defined(ALPHATEST) || defined(DITHER)
    float alpha = zuAlbedoColor.a;
    if (zuUses(zuUseTextures0.x))
        alpha *= zuAlbedoTexture.Sample(zuMaterialSampler, input.uv * zuUVScale01.xy + zuUVOffset01.xy).a;
    zuApplyAlphaRule(alpha, input.position.xy);
#endif
    float depth = saturate(input.position.z);
    float k = zuCascadeShadowParam.z;
    float moment = k > 0.0 ? exp(k * depth) : depth;
    return float4(moment, moment * moment, 0.0, 1.0);
}
