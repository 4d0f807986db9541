// The sky box's corner: the unit box's vertex placed by the pushed transform (b2) and projected; the
// direction from the box's centre passed on.
#include "box_table.hlsli"
#include "frame_constants.hlsli"

cbuffer zuBoxSky : register(b2)
{
    float4x4 boxTransform_g;
};

struct zuSkyOut
{
    float4 position : SV_Position;
    float3 direction : TEXCOORD0;
};

zuSkyOut main(uint vertex : SV_VertexID)
{
    float3 p = vertices_g[vertex % 36].pos.xyz;
    zuSkyOut output;
    output.position = mul(mul(float4(p, 1.0), boxTransform_g), viewProjection_g);
    output.direction = p;
    return output;
}
