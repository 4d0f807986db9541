// Tessellated meshes: the new point interpolated over the patch and moved along its normal by the
// displacement map (t4, sampled with s5; red times the height scale plus the height offset, bytes 208
// and 212 of the material block at b5). Then, by define:
//   (none)         projected with the frame's view-projection;
//   SHADOW         left in world space for the shadow geometry stage;
//   SINGLESHADOW   projected with the cascade's view-projection (b4);
//   REFRACTION     projected as the plain one, the heights read from the refraction material's block
//                  (bytes 148 and 152).

#include "mesh_common.hlsli"

cbuffer zuMaterialBlock : register(b5)
{
#if defined(REFRACTION)
    float4 zuMaterial[12];
#else
    float4 zuMaterial[19];
#endif
};

#if defined(REFRACTION)
float2 zuHeightScaleOffset() { return zuMaterial[9].yz; }
#else
float2 zuHeightScaleOffset() { return zuMaterial[13].xy; }
#endif

Texture2D zuDisplacementMap : register(t4);
SamplerState zuDisplacementSampler : register(s5);

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

#if defined(SHADOW)
typedef zuMeshControlPoint DomainOutput;
#else
struct DomainOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};
#endif

[domain("tri")]
DomainOutput main(PatchConstants constants, float3 at : SV_DomainLocation,
                  const OutputPatch<zuMeshControlPoint, 3> patch)
{
    float2 uv = at.x * patch[0].uv + at.y * patch[1].uv + at.z * patch[2].uv;
    float3 normal = normalize(at.x * patch[0].normal + at.y * patch[1].normal + at.z * patch[2].normal + 1e-8);
    float4 world = at.x * patch[0].world + at.y * patch[1].world + at.z * patch[2].world;
    float2 heights = zuHeightScaleOffset();
    float height = zuDisplacementMap.SampleLevel(zuDisplacementSampler, uv, 0).r * heights.x + heights.y;
    world.xyz += normal * height;

    DomainOutput output;
    output.uv = uv;
    output.normal = normal;
    output.world = world;
#if defined(SINGLESHADOW)
    output.position = zuProjectCascade(world);
#elif !defined(SHADOW)
    output.position = zuProject(world);
#endif
    return output;
}
