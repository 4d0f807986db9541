// Places each tessellated vertex inside its triangle patch.
struct ControlPoint
{
    float4 position : SV_Position;
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

[domain("tri")]
ControlPoint main(PatchConstants c, float3 uvw : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch)
{
    ControlPoint output;
    output.position = patch[0].position * uvw.x + patch[1].position * uvw.y + patch[2].position * uvw.z;
    return output;
}
