// Box faces tessellated by the instance's factor (1 to 63) on the edges and inside.
struct ControlPoint
{
    float3 position : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 a : TEXCOORD2;
    float4 b : TEXCOORD3;
    float4 c : TEXCOORD4;
    float4 d : TEXCOORD5;
    float3 shape : TEXCOORD6;
    float4 color : COLOR0;
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

PatchConstants constants(InputPatch<ControlPoint, 3> patch)
{
    float factor = clamp(patch[0].shape.x, 1.0, 63.0);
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
ControlPoint main(InputPatch<ControlPoint, 3> patch, uint i : SV_OutputControlPointID)
{
    return patch[i];
}
