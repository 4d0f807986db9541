// A box face's triangle split by the box's tessellation factor (1 to 63) on the edges and inside.
#include "box_common.hlsli"

zuBoxPatchConstants constants(InputPatch<zuBoxControlPoint, 3> patch)
{
    float factor = clamp(boxParam0_g.y, 1.0, 63.0);
    zuBoxPatchConstants c;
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
zuBoxControlPoint main(InputPatch<zuBoxControlPoint, 3> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}
