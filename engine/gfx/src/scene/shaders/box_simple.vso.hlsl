// The occlusion query's box: the 36 vertices of the shared unit box ("primitive.box.vertices", b1,
// the box drawer's table) placed by the pushed bounding sphere (b2: the rows (r, 0, 0, cx),
// (0, r, 0, cy), (0, 0, r, cz), (0, 0, 0, 1)).

#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"
#include "../../../shaders/box_table.hlsli"

cbuffer zuBoxPlacement : register(b2)
{
    float4 zuBoxRows[4];
};

float4 main(uint vertex : SV_VertexID) : SV_Position
{
    float4 p = float4(vertices_g[vertex % 36].pos.xyz, 1);
    return zuProject(zuTransformPoint(p, zuBoxRows[0], zuBoxRows[1], zuBoxRows[2], zuBoxRows[3]));
}
