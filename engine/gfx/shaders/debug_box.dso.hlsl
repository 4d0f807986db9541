// A point of a tessellated box face, blended by the roundness towards the sphere of radius 0.5 (its
// height partly kept by the third shape value), placed by the instance's rows and projected; the
// normal follows the same blend.
#include "frame_constants.hlsli"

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

struct PixelIn
{
    float4 position : SV_Position;
    float3 normal : TEXCOORD0;
    float4 color : COLOR0;
};

[domain("tri")]
PixelIn main(PatchConstants constants, float3 uvw : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch)
{
    float3 flat = patch[0].position * uvw.x + patch[1].position * uvw.y + patch[2].position * uvw.z;
    float roundness = patch[0].shape.y, keep = patch[0].shape.z;
    float3 round = normalize(flat) * 0.5;
    round.y = lerp(round.y, flat.y, keep);
    float3 p = lerp(flat, round, roundness);
    float3 n = normalize(lerp(patch[0].normal, normalize(flat), roundness));
    float4 world = p.x * patch[0].a + p.y * patch[0].b + p.z * patch[0].c + patch[0].d;
    PixelIn output;
    output.position = mul(world, viewProjection_g);
    output.normal = n.x * patch[0].a.xyz + n.y * patch[0].b.xyz + n.z * patch[0].c.xyz;
    output.color = patch[0].color;
    return output;
}
