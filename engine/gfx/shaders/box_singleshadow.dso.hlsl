// A tessellated box point in the shadow view: placed by the box transform and projected by the
// cascade's view-projection (b4).
#include "box_common.hlsli"

cbuffer zuCascadeConstants : register(b4)
{
    float4 zuCascadeViewProjection[4];
    float4 zuShadowBufferSize;
    float4 zuCascadeShadowParam;
};

[domain("tri")]
float4 main(zuBoxPatchConstants constants, float3 uvw : SV_DomainLocation,
            const OutputPatch<zuBoxControlPoint, 3> patch) : SV_Position
{
    float3 p, n;
    float2 uv;
    zuBoxSurface(patch, uvw, p, n, uv);
    float4 world = mul(float4(p, 1.0), boxTransform_g);
    return float4(dot(world, zuCascadeViewProjection[0]), dot(world, zuCascadeViewProjection[1]),
                  dot(world, zuCascadeViewProjection[2]), dot(world, zuCascadeViewProjection[3]));
}
