// Passes triangle patches on with tessellation factors of one.
struct ControlPoint
{
    float4 position : SV_Position;
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

PatchConstants constants(InputPatch<ControlPoint, 3> patch)
{
    PatchConstants c;
    c.edges[0] = 1.0;
    c.edges[1] = 1.0;
    c.edges[2] = 1.0;
    c.inside = 1.0;
    return c;
}

[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
ControlPoint main(InputPatch<ControlPoint, 3> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}
