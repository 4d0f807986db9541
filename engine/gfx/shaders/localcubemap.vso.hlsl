// A corner of a local environment map's box, from the shared unit-box table by the vertex index.
#include "frame_constants.hlsli"
#include "localcubemap_common.hlsli"

cbuffer zuBoxCB : register(b1)
{
    zuBoxVertex vertices_g[36];
};

float4 main(uint id : SV_VertexID) : SV_Position
{
    float4 world = mul(float4(vertices_g[id].pos.xyz, 1.0), boxTransform_g);
    return mul(world, viewProjection_g);
}
