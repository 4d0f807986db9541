// The depth-only pass: writes no colour. ALPHATEST and DITHER read the albedo's coverage and discard
// as the material says; the plain variant reads nothing.
#if defined(ALPHATEST) || defined(DITHER)
#include "mesh_pixel_common.hlsli"

void main(zuMeshPixelInput input)
{
    float alpha = zuAlbedoColor.a;
    if (zuUses(zuUseTextures0.x))
        alpha *= zuAlbedoTexture.Sample(zuMaterialSampler, input.uv * zuUVScale01.xy + zuUVOffset01.xy).a;
    zuApplyAlphaRule(alpha, input.position.xy);
}
#else
void main(float4 position : SV_Position)
{
}
#endif
