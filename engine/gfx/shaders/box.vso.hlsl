// A box's control point: corner `vertex` of the unit box's table, passed on to the tessellation.
#include "box_common.hlsli"

zuBoxControlPoint main(uint vertex : SV_VertexID)
{
    zuBoxVertex v = vertices_g[vertex % 36];
    zuBoxControlPoint output;
    output.position = v.pos.xyz;
    output.normal = v.normal.xyz;
    output.uv = v.uv.xy;
    return output;
}
