// The G-buffer write of the PBR meshes (and of the meshes that receive decals): albedo with the
// object's flags, the world normal, ambient occlusion / roughness / metallic / static shadow, the
// draw's record index and the linear depth. ALPHATEST and DITHER discard as the material says.
#include "mesh_pixel_common.hlsli"

struct GBufferOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 surface : SV_Target2;
    uint drawIndex : SV_Target3;
    float linearDepth : SV_Target4;
};

GBufferOutput main(zuMeshPixelInput input)
{
    zuMeshSurface s = zuReadMeshSurface(input);
    zuApplyAlphaRule(s.albedo.a, input.position.xy);
    GBufferOutput output;
    // Flags: 0x4, the pixel is lit by the deferred lights; 0x1, the object receives shadows.
    float flags = 4.0 + (zuUses(zuUseTextures2.z) ? 1.0 : 0.0);
    output.albedo = float4(s.albedo.rgb, flags / 255.0);
    output.normal = zuEncodeGBufferNormal(s.normal);
    output.surface = zuEncodeGBufferSurface(s.ao, s.roughness, s.metallic, s.staticShadow);
    output.drawIndex = zuDrawRecord();
    output.linearDepth = zuLinearDepth(input.world);
    return output;
}
