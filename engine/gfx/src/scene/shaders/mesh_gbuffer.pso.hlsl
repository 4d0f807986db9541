// The G-buffer write of the PBR meshes (and of the meshes that receive decals): albedo with the
// object's flags, the world normal, ambient occlusion / roughness / metallic / static shadow, the
// draw's record index and the linear depth. ALPHATEST and DITHER discard as the material says.
// The mesh's decal targets (t11-t13, mesh_decal.hlsli; clear black in their slots when it has none) lie
// over the surface at its texture coordinates: where RT0's mark covers it, the decal's albedo, surface
// and normal offset replace the mesh's own in the part the mark gives.
#include "mesh_pixel_common.hlsli"
#include "mesh_decal.hlsli"

Texture2D zuDecalAlbedoTexture : register(t11);
Texture2D zuDecalNormalTexture : register(t12);
Texture2D zuDecalSurfaceTexture : register(t13);

// The mark's coverage: the targets blend each decal by its coverage, so the mark holds its square.
void zuApplyDecalTargets(inout zuMeshSurface s, zuMeshPixelInput input)
{
    float3 T, B;
    zuTextureAxes(normalize(input.normal), input.world.xyz, input.uv, T, B);
    float4 albedo = zuDecalAlbedoTexture.Sample(zuMaterialSampler, input.uv);
    float2 offset = zuDecodeDecalNormal(zuDecalNormalTexture.Sample(zuMaterialSampler, input.uv).rg);
    float2 surface = zuDecalSurfaceTexture.Sample(zuMaterialSampler, input.uv).rg;
    float mark = sqrt(saturate(albedo.a));
    if (mark <= 0.0) return;
    s.albedo.rgb = s.albedo.rgb * (1.0 - mark) + albedo.rgb;
    s.roughness = lerp(s.roughness, surface.r, mark);
    s.metallic = lerp(s.metallic, surface.g, mark);
    s.normal = normalize(offset.x * T + offset.y * B + sqrt(saturate(1.0 - dot(offset, offset))) * s.normal);
}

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
    zuApplyDecalTargets(s, input);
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
