// What the box programs share: the unit box's table (b1), the box's pushed parameter block (b2), its
// colour block (b5), the tessellated control point and what the pixel programs receive.
#ifndef ZU_BOX_COMMON_HLSLI
#define ZU_BOX_COMMON_HLSLI

#include "box_table.hlsli"
#include "frame_constants.hlsli"

// x: 1 - roundness (1 the cube, 0 the sphere), y: the tessellation factor.
cbuffer zuBoxParam : register(b2)
{
    float4 boxParam0_g;
    float4 boxParam1_g;
    float4 boxParam2_g;
    float4 boxParam3_g;
    float4x4 boxTransform_g;
};

cbuffer zuBoxPS : register(b5)
{
    float4 boxColor_g;
    float4 boxPSParam_g;   // roughness, metallic, the draw index's bits
};

struct zuBoxControlPoint
{
    float3 position : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float2 uv : TEXCOORD2;
};

// What the domain program hands the pixel programs: the world normal, the texture coordinate, the
// clip w (for the linear depth) and the world position.
struct zuBoxPixelIn
{
    float4 position : SV_Position;
    float3 normal : TEXCOORD0;
    float2 uv : TEXCOORD1;
    float clipW : TEXCOORD2;
    float3 world : TEXCOORD3;
};

struct zuBoxPatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

// A point of a tessellated face between the sphere of radius 0.5 and the cube by the cube weight, and
// its normal the same way.
void zuBoxSurface(const OutputPatch<zuBoxControlPoint, 3> patch, float3 uvw, out float3 p, out float3 n, out float2 uv)
{
    float3 flat = patch[0].position * uvw.x + patch[1].position * uvw.y + patch[2].position * uvw.z;
    float3 face = patch[0].normal;
    float3 round = normalize(flat);
    p = lerp(round * 0.5, flat, boxParam0_g.x);
    n = normalize(lerp(round, face, boxParam0_g.x));
    uv = patch[0].uv * uvw.x + patch[1].uv * uvw.y + patch[2].uv * uvw.z;
}

#endif
