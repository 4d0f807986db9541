// The mesh vertex shaders. Defines pick the transform source (SKIN, INSTANCING, see mesh_common.hlsli)
// and what the stage hands on:
//   (none)           clip position, texture coordinates, world normal and position;
//   ZPREPASS         the clip position alone;
//   SINGLESHADOW     the position in the cascade's clip space (b4), texture coordinates unless NOTEXTURE;
//   SHADOW           world position for the shadow geometry stage, which projects per cascade;
//   TESSELLATION     a control point in world space for the hull stage;
//   DECAL            the surface drawn at its texture coordinates (u across, v down the target) for
//                    its decal targets, with the world normal and position;
//   COLORONLY        the colour-only surface: world position, the albedo and detail coordinates by the
//                    material's UV vectors and channels (its block at b5), a white vertex colour and,
//                    with BLENDED, the clip position once more.
// Inputs are the input layout's elements by position (LOCATIONn is element n): position, normal,
// tangent, texture coordinates, then joints and weights. Both vertex precisions read through the same
// inputs (the input layout widens half floats). A skinned
// vertex carries four joints and two weights; the third weight is what the two leave of 1.

#include "mesh_common.hlsli"
#if defined(COLORONLY)
#include "mesh_coloronly.hlsli"
#endif

struct VertexInput
{
    float3 position : LOCATION0;
    float3 normal : LOCATION1;
    float4 tangent : LOCATION2;
    float2 uv : LOCATION3;
#if defined(SKIN)
    uint4 joints : LOCATION4;
    float2 weights : LOCATION5;
#endif
#if defined(INSTANCING)
    uint instance : SV_InstanceID;
#endif
};

#if defined(TESSELLATION) || defined(SHADOW)
typedef zuMeshControlPoint VertexOutput;
#elif defined(COLORONLY)
typedef zuColorOnlySurface VertexOutput;
#elif defined(ZPREPASS) || (defined(SINGLESHADOW) && defined(NOTEXTURE))
struct VertexOutput
{
    float4 position : SV_Position;
};
#elif defined(SINGLESHADOW)
struct VertexOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};
#else
struct VertexOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};
#endif

VertexOutput main(VertexInput input)
{
#if defined(INSTANCING)
    uint base = zuInstances[input.instance].z;
#else
    uint base = 0;
#endif
    float4 p = float4(input.position, 1);
    float3 n = input.normal;
#if defined(SKIN)
    float weights[3] = {input.weights.x, input.weights.y, 1.0 - input.weights.x - input.weights.y};
    float4 skinnedPoint = 0;
    float3 skinnedNormal = 0;
    [unroll] for (uint k = 0; k < 3; ++k) {
        uint slot = base + 1 + input.joints[k];
        skinnedPoint += weights[k] * zuSlotPoint(slot, p);
        skinnedNormal += weights[k] * zuSlotDirection(slot, n);
    }
    p = float4(skinnedPoint.xyz, 1);
    n = skinnedNormal;
#endif
    float4 world = zuSlotPoint(base, p);
    float3 normal = normalize(zuSlotDirection(base, n) + 1e-8);

    VertexOutput output;
#if defined(TESSELLATION) || defined(SHADOW)
    output.uv = input.uv;
    output.normal = normal;
    output.world = world;
#elif defined(COLORONLY)
    output.position = zuProject(world);
    output.world = float4(world.xyz, 1.0);
    output.uv = float4(zuColorOnlyUV(input.uv, colorOnlyAlbedoUVChannel),
                       zuColorOnlyUV(input.uv, colorOnlyAlbedoDetailUVChannel));
    output.color = float4(1, 1, 1, 1);
#if defined(BLENDED)
    output.clip = output.position;
#endif
#elif defined(ZPREPASS)
    output.position = zuProject(world);
#elif defined(SINGLESHADOW)
    output.position = zuProjectCascade(world);
#if !defined(NOTEXTURE)
    output.uv = input.uv;
#endif
#else
#if defined(DECAL)
    output.position = float4(input.uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
#else
    output.position = zuProject(world);
#endif
    output.uv = input.uv;
    output.normal = normal;
    output.world = world;
#endif
    return output;
}
