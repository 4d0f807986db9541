// The forward (A-buffer) colour of blended meshes: albedo lit by nothing but the ambient occlusion,
// with the emissive added and the albedo's alpha as coverage. The lights reach this stage with the
// light manager's buffers.
#include "mesh_pixel_common.hlsli"

float4 main(zuMeshPixelInput input) : SV_Target0
{
    zuMeshSurface s = zuReadMeshSurface(input);
    return float4(s.albedo.rgb * s.ao + s.emissive, s.albedo.a);
}
