// Tessellated meshes: triangle patches of three world-space control points, split evenly by the
// material's triangle-size setting (its inverse at byte 204 of the block at b5), 1 to 16 times; the
// shadow variant (SHADOW) splits at most 4 times.

#include "mesh_common.hlsli"

cbuffer zuMaterialBlock : register(b5)
{
    float4 zuMaterial[19];
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

PatchConstants constants(InputPatch<zuMeshControlPoint, 3> patch)
{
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
