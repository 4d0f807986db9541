// The decal set-up: the mesh's surface into its decal render buffer, whose three targets the decal
// lights read: RT0 albedo with the "use decal" mark in alpha, RT1 the world normal's x and y
// (n x 0.5 + 0.5), RT2 roughness and metallic.
#include "mesh_pixel_common.hlsli"

struct DecalOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 surface : SV_Target2;
};

DecalOutput main(zuMeshPixelInput input)
{
    zuMeshSurface s = zuReadMeshSurface(input);
    DecalOutput output;
    output.albedo = float4(s.albedo.rgb, 1.0);
    output.normal = float4(s.normal.xy * 0.5 + 0.5, 0.0, 0.0);
    output.surface = float4(s.roughness, s.metallic, 0.0, 0.0);
    return output;
}
