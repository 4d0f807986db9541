// A tessellated box point between sphere and cube, placed by the box transform and projected; the
// world normal, the texture coordinate and the clip w (for the linear depth) passed on.
#include "box_common.hlsli"

struct zuBoxPixelIn
{
    float4 position : SV_Position;
    float3 normal : TEXCOORD0;
    float2 uv : TEXCOORD1;
    float clipW : TEXCOORD2;
    float3 world : TEXCOORD3;
};

[domain("tri")]
zuBoxPixelIn main(zuBoxPatchConstants constants, float3 uvw : SV_DomainLocation,
                  const OutputPatch<zuBoxControlPoint, 3> patch)
{
    float3 p, n;
    float2 uv;
    zuBoxSurface(patch, uvw, p, n, uv);
    float4 world = mul(float4(p, 1.0), boxTransform_g);
    zuBoxPixelIn output;
    output.position = mul(world, viewProjection_g);
    output.normal = mul(float4(n, 0.0), boxTransform_g).xyz;
    output.uv = uv;
    output.clipW = output.position.w;
    output.world = world.xyz;
    return output;
}
