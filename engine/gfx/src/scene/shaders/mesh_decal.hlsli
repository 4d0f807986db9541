// What a mesh's decal targets hold, shared by the draw that writes them (decallight_material.pso, the
// mesh drawn at its texture coordinates) and the G-buffer draw that reads them (mesh_decal.pso, at the
// same coordinates): RT0 the decal's albedo over clear black with its coverage mark in alpha, RT1 the
// decal's normal as an offset in the surface's texture axes (x along u, y along v; 0.5-biased, so the
// cleared (0.5, 0.5) changes nothing), RT2 the decal's roughness and metallic (cleared to rough and not
// metallic). The decal's normal is taken against the mesh's interpolated normal; the G-buffer draw
// turns the mesh's own (mapped) normal by it.

// The surface's texture axes: unit directions across n in which u and v grow along the surface. From
// the screen-space derivatives, with the sign of the raster's own orientation taken out, so the draw
// at texture coordinates and the draw through the camera find the same axes. B is made square to T.
void zuTextureAxes(float3 n, float3 world, float2 uv, out float3 T, out float3 B)
{
    float3 dp1 = ddx(world), dp2 = ddy(world);
    float2 duv1 = ddx(uv), duv2 = ddy(uv);
    float3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    float orientation = dot(n, cross(dp1, dp2)) < 0.0 ? -1.0 : 1.0;
    float3 t = (dp2perp * duv1.x + dp1perp * duv2.x) * orientation;
    float3 b = (dp2perp * duv1.y + dp1perp * duv2.y) * orientation;
    T = t * rsqrt(max(dot(t, t), 1e-30));
    b -= dot(b, T) * T;
    B = b * rsqrt(max(dot(b, b), 1e-30));
}

float2 zuEncodeDecalNormal(float3 N, float3 T, float3 B) { return float2(dot(N, T), dot(N, B)) * 0.5 + 0.5; }

// The offset RT1 holds, 8-bit values 127 and 128 both read as none (0.5 falls between them).
float2 zuDecodeDecalNormal(float2 stored)
{
    float2 d = stored * 255.0 - 127.5;
    return sign(d) * max(abs(d) - 0.5, 0.0) / 127.0;
}
