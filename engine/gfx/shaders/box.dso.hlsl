// A tessellated box point between sphere and cube, placed by the box transform and projected; the
// world normal, the texture coordinate and the clip w (for the linear depth) passed on.
#include "box_common.hlsli"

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
