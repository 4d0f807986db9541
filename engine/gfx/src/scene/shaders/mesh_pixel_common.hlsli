// What the mesh pixel shaders share: the surface the mesh vertex (or domain) stage hands on, the PBR
// material's block at b5 as the mesh uploads it (304 bytes), the material's textures with their
// sampler, and the surface values read from them. Follows the pass's shared include (registers, row
// vectors, the G-buffer encodings).

#include "../../../shaders/shader_common.hlsli"
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"

struct zuMeshPixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};

cbuffer zuPBRMaterial : register(b5)
{
    uint4 zuDrawHead[2];       // the renderer's per-draw part (local-light counts and indices)
    float4 zuEmissive;         // rgb: colour x intensity, a: scale
    float4 zuAlbedoColor;      // a: times the object's alpha
    float4 zuSSSColor;
    float4 zuUVOffset01;       // xy channel 0, zw channel 1
    float4 zuUVOffset23;
    float4 zuUVScale01;
    float4 zuUVScale23;
    float4 zuSurfaceValues;    // roughness, metallic, sss, alpha-test sign
    float4 zuUseTextures0;     // albedo, albedo detail, normal, normal detail
    float4 zuUseTextures1;     // ambient occlusion, roughness, metallic, sss
    float4 zuUseTextures2;     // light map, static shadow map, shadow receive, displacement
    float4 zuDisplacement;     // height scale, height offset, depth fade use, depth fade start
    float4 zuBlendValues;      // depth fade power, add-blend scale, bloom scale, anisotropy
    float4 zuAlphaTestValues;  // anisotropy map use, alpha-test threshold, two UV channels
    uint4 zuUVChannels[2];
    uint4 zuDrawTail;          // a UV channel, the draw record (from 1), post-effect mask, layer bits
};

Texture2D zuAlbedoTexture : register(t0);
Texture2D zuAOTexture : register(t1);
Texture2D zuMetallicTexture : register(t2);
Texture2D zuRoughnessTexture : register(t3);
Texture2D zuNormalTexture : register(t4);
Texture2D zuAlbedoDetailTexture : register(t5);
Texture2D zuNormalDetailTexture : register(t6);
Texture2D zuStaticShadowTexture : register(t8);
SamplerState zuMaterialSampler : register(s5);

struct zuMeshSurface
{
    float4 albedo;             // rgb colour, a coverage
    float3 normal;             // world space, unit length
    float ao, roughness, metallic, staticShadow;
    float3 emissive;
};

bool zuUses(float flag) { return flag > 0.5; }

// The normal map's tangent-space normal turned into world space by the frame the screen-space
// derivatives of position and texture coordinates give.
float3 zuPerturbNormal(float3 n, float3 world, float2 uv, float3 tangentNormal)
{
    float3 dp1 = ddx(world), dp2 = ddy(world);
    float2 duv1 = ddx(uv), duv2 = ddy(uv);
    float3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    float3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    float3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = rsqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
    return normalize(tangentNormal.x * t * scale + tangentNormal.y * b * scale + tangentNormal.z * n);
}

zuMeshSurface zuReadMeshSurface(zuMeshPixelInput input)
{
    float2 uv0 = input.uv * zuUVScale01.xy + zuUVOffset01.xy;
    float2 uv1 = input.uv * zuUVScale01.zw + zuUVOffset01.zw;
    zuMeshSurface s;
    s.albedo = zuAlbedoColor;
    if (zuUses(zuUseTextures0.x)) s.albedo *= zuAlbedoTexture.Sample(zuMaterialSampler, uv0);
    if (zuUses(zuUseTextures0.y)) s.albedo.rgb *= zuAlbedoDetailTexture.Sample(zuMaterialSampler, uv1).rgb;
    float3 n = normalize(input.normal);
    if (zuUses(zuUseTextures0.z)) {
        float3 t = zuNormalTexture.Sample(zuMaterialSampler, uv0).xyz * 2.0 - 1.0;
        if (zuUses(zuUseTextures0.w))
            t = normalize(float3(t.xy + zuNormalDetailTexture.Sample(zuMaterialSampler, uv1).xy * 2.0 - 1.0, t.z));
        n = zuPerturbNormal(n, input.world.xyz, uv0, t);
    }
    s.normal = n;
    s.ao = zuUses(zuUseTextures1.x) ? zuAOTexture.Sample(zuMaterialSampler, uv0).r : 1.0;
    s.roughness = zuUses(zuUseTextures1.y) ? zuRoughnessTexture.Sample(zuMaterialSampler, uv0).r : zuSurfaceValues.x;
    s.metallic = zuUses(zuUseTextures1.z) ? zuMetallicTexture.Sample(zuMaterialSampler, uv0).r : zuSurfaceValues.y;
    s.staticShadow = zuUses(zuUseTextures2.y) ? zuStaticShadowTexture.Sample(zuMaterialSampler, uv0).r : 1.0;
    s.emissive = zuEmissive.rgb * zuEmissive.a;
    return s;
}

// The 4 x 4 ordered-dither threshold of a pixel, in (0, 1).
float zuDitherThreshold(float2 pixel)
{
    static const float kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    uint2 p = uint2(pixel) & 3;
    return (kBayer[p.y * 4 + p.x] + 0.5) / 16.0;
}

// Discards what the variant's alpha rule rejects: ALPHATEST against the material's threshold, DITHER
// against the pixel's dither threshold.
void zuApplyAlphaRule(float alpha, float2 pixel)
{
#if defined(ALPHATEST)
    clip(alpha - zuAlphaTestValues.y);
#elif defined(DITHER)
    clip(alpha - zuDitherThreshold(pixel));
#endif
}

// The draw's record in buffer B (records are numbered from 1 in the block).
uint zuDrawRecord() { return zuDrawTail.y; }

// G-buffer RT4: the view-space distance along the viewing direction (the clip w of a perspective
// projection) as 0 at the near and 1 at the far distance of the frame's block, as every task reads it.
float zuLinearDepth(float4 world) { return (zuProject(world).w - cameraParam_g.z) * cameraParamPreCalc_g.x; }
