// Tessellated meshes: triangle patches of three world-space control points, split evenly by the
// material's triangle-size setting (its inverse at byte 204 of the block at b5), 1 to 16 times; the
// shadow variant (SHADOW) splits at most 4 times. The refraction variant (REFRACTION) reads the
// refraction material's 192-byte block: each edge is split into its world length times the block's
// factor at byte 144 (the reciprocal of the desired triangle size), clamped to 1-63, so a factor of 0
// draws the least tessellation.

#include "mesh_common.hlsli"

cbuffer zuMaterialBlock : register(b5)
{
#if defined(REFRACTION)
    float4 zuMaterial[12];
#else
    float4 zuMaterial[19];
#endif
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

PatchConstants constants(InputPatch<zuMeshControlPoint, 3> patch)
{
#if defined(REFRACTION)
    PatchConstants c;
    [unroll] for (uint i = 0; i < 3; ++i) {
        float length = distance(patch[(i + 1) % 3].world.xyz, patch[(i + 2) % 3].world.xyz);
        c.edges[i] = clamp(length * max(zuMaterial[9].x, 0.0), 1.0, 63.0);
    }
    c.inside = max(c.edges[0], max(c.edges[1], c.edges[2]));
    return c;
#else
#if defined(SHADOW)
    const float limit = 4.0;
#else
    const float limit = 16.0;
#endif
    float factor = clamp(zuMaterial[12].w > 0.0 ? 1.0 / zuMaterial[12].w : 1.0, 1.0, limit);
    PatchConstants c;
    c.edges[0] = factor;
    c.edges[1] = factor;
    c.edges[2] = factor;
    c.inside = factor;
    return c;
#endif
}

[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
zuMeshControlPoint main(InputPatch<zuMeshControlPoint, 3> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}
