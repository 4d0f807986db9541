// Icosahedron faces split once along their edges' inside: factor 1 on the edges, 2 inside.
struct ControlPoint
{
    float3 position : TEXCOORD0;
    float4 a : TEXCOORD1;
    float4 b : TEXCOORD2;
    float4 c : TEXCOORD3;
    float4 d : TEXCOORD4;
    float4 color : COLOR0;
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
    c.inside = 2.0;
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
