// What every mesh shader shares: the frame's block at b0 (the pass's 576-byte block, through the
// post-effects' own declaration of it), the shadow cascade's block at b4, and the
// transforms of a draw, which come from one of three places:
//   instanced            t2: the visible instances' 64-byte slots, t4: one record per instance
//                        {position in the visible list, slots per instance, first slot, 0};
//   skinned              b2: 256 slots (slot 0 the mesh, slot 1 + j the skin matrix of joint j);
//   otherwise            b2: the world matrix and the previous frame's (pushed with the draw).
// Every matrix is stored transposed: its columns one after another, so a point's coordinate k is the
// dot product with the k-th stored row. Row vectors throughout (p x M).

#include "../../../shaders/frame_constants.hlsli"

// The cascade's draw block: its view-projection, the map size, and how the moments are written (z: the
// exponent of exponential moments, -1 for plain ones).
cbuffer zuCascadeConstants : register(b4)
{
    float4 zuCascadeViewProjection[4];
    float4 zuShadowBufferSize;
    float4 zuCascadeShadowParam;
};

#if defined(NO_MESH_TRANSFORMS)
#elif defined(INSTANCING)
StructuredBuffer<float4> zuTransforms : register(t2);
StructuredBuffer<uint4> zuInstances : register(t4);
float4 zuTransformRow(uint slot, uint k) { return zuTransforms[slot * 4 + k]; }
#elif defined(SKIN)
cbuffer zuMeshTransforms : register(b2)
{
    float4 zuTransformRows[1024];
};
float4 zuTransformRow(uint slot, uint k) { return zuTransformRows[slot * 4 + k]; }
#else
cbuffer zuMeshDraw : register(b2)
{
    float4 zuWorldRows[4];
    float4 zuPreviousWorldRows[4];
};
float4 zuTransformRow(uint slot, uint k) { return zuWorldRows[k]; }
#endif

float4 zuTransformPoint(float4 p, float4 c0, float4 c1, float4 c2, float4 c3)
{
    return float4(dot(p, c0), dot(p, c1), dot(p, c2), dot(p, c3));
}

#if !defined(NO_MESH_TRANSFORMS)
float4 zuSlotPoint(uint slot, float4 p)
{
    return zuTransformPoint(p, zuTransformRow(slot, 0), zuTransformRow(slot, 1), zuTransformRow(slot, 2),
                            zuTransformRow(slot, 3));
}

float3 zuSlotDirection(uint slot, float3 d)
{
    return zuSlotPoint(slot, float4(d, 0)).xyz;
}
#endif

float4 zuProject(float4 world)
{
    return mul(world, viewProjection_g);
}

float4 zuProjectCascade(float4 world)
{
    return zuTransformPoint(world, zuCascadeViewProjection[0], zuCascadeViewProjection[1], zuCascadeViewProjection[2],
                            zuCascadeViewProjection[3]);
}

// What the tessellation and shadow-geometry stages pass on: world position, normal and texture
// coordinates.
struct zuMeshControlPoint
{
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};
