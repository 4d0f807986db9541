// Points of the split faces pushed out to the sphere of radius 0.5, placed by the instance's rows and
// projected.
#include "frame_constants.hlsli"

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

struct PointOut
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

[domain("tri")]
PointOut main(PatchConstants constants, float3 uvw : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch)
{
    float3 p = patch[0].position * uvw.x + patch[1].position * uvw.y + patch[2].position * uvw.z;
    p = normalize(p) * 0.5;
    float4 world = p.x * patch[0].a + p.y * patch[0].b + p.z * patch[0].c + patch[0].d;
    PointOut output;
    output.position = mul(float4(world.xyz, 1.0), viewProjection_g);
    output.color = patch[0].color;
    return output;
}
