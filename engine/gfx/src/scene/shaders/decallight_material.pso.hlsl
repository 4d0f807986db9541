// A one-shot decal into a mesh's decal targets (mesh_decal.hlsli). The mesh is drawn at its texture
// coordinates (mesh_decal.vso), so each texel of the targets is a point of the surface; where that
// point lies in the decal's volume (decal_volume.hlsli, the rule of the screen-space decal lights) it
// takes the decal's textures as a decal light takes them:
//   texture 0 (t8)  albedo in rgb and coverage in a, times colour 0, into RT0 (alpha the mark);
//   texture 1 (t9)  a normal in the decal's own frame, blended by colour 1's alpha, into RT1;
//   texture 2 (t10) roughness in r and metallic in g, times colour 2's red, blended by colour 2's
//                   alpha, into RT2;
//   texture 3 (t11) a mask in r, times colour 3's red, over all three.
// A missing texture leaves its target as it was. The facing is the mesh's interpolated normal. The
// targets blend by the outputs' alpha (blend state 7), so each decal lies over the ones before it.
#include "../../../shaders/decal_volume.hlsli"
#include "mesh_decal.hlsli"

// The material's block as the decal set-up uploads it: the decal's 96 bytes in the two places the
// set-up copies them to (bytes 32-79 and 144-191), the material's texture offsets and scales between.
cbuffer zuDecalMaterial : register(b5)
{
    uint4 zuDrawHead[2];
    float3 position;
    uint cullingMask;
    float3 xAxis;
    float widthRatio;
    float3 zAxis;
    float heightRatio;
    float4 zuMaterialUV[4];
    float3 projection;
    float inverseDepth;
    float4 uvOffsetScale;
    uint color0;           // red, green, blue, alpha bytes from the lowest
    uint color1;
    uint textureBits;      // byte 0: textures 0-3 present; byte 1 colour 2's red, 2 colour 3's red, 3 colour 2's alpha
    float thickness;
};

Texture2D txDecal0_Texture : register(t8);
Texture2D txDecal1_Texture : register(t9);
Texture2D txDecal2_Texture : register(t10);
Texture2D txDecal3_Texture : register(t11);
SamplerState samLinear_Sampler : register(s1);

struct DecalInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};

struct DecalOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 surface : SV_Target2;
};

DecalOutput main(DecalInput input)
{
    float3 n = normalize(input.normal);
    float3 T, B;
    zuTextureAxes(n, input.world.xyz, input.uv, T, B);   // before any discard: derivatives

    zuDecalVolume v = {position, xAxis, widthRatio, zAxis, heightRatio, projection, inverseDepth, uvOffsetScale, thickness};
    float t;
    float2 uv;
    if (!zuDecalPlace(v, input.world.xyz, t, uv)) discard;
    zuDecalTexels d = zuTakeDecal(v, t, uv, n, color0, color1, textureBits, txDecal0_Texture, txDecal1_Texture,
                                  txDecal2_Texture, txDecal3_Texture, samLinear_Sampler);
    DecalOutput o;
    o.albedo = d.albedo;
    o.normal = float4(zuEncodeDecalNormal(d.normal, T, B), 0.0, d.normalWeight);
    o.surface = float4(d.surface, 0.0, d.surfaceWeight);
    return o;
}
