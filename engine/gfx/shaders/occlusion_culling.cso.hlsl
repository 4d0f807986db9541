// Each draw's bounding sphere against the Hi-Z pyramid, 64 spheres a group: the view-space corners
// a = c + (-r, -r, r) (nearest) and b = c + (r, r, r) are projected; a sphere whose near corner lies
// before the near plane stays visible. Otherwise the level whose texels match the footprint (at most
// the last) is read at the footprint's four corners; when a's depth is not nearer than the farthest
// of them, the draw's indirect record (20 bytes at 20 x i) gets index count, instance count and start
// index 0. Threads past the count do nothing.
cbuffer zuOcclusionCulling : register(b2)
{
    float4 screenSize_g;   // the pyramid's level 0: width, height and their inverses
    uint4 param_g;         // x the last level, y the sphere count
    float4x4 view_g;
    float4x4 proj_g;
};

Texture2D<float> zuHiZ : register(t0);
StructuredBuffer<float4> boundingSpheres_g : register(t1);
RWByteAddressBuffer zuIndirectArguments : register(u2);

float2 zuTextureCoordinate(float4 clip)
{
    const float2 uv = 0.5 * clip.xy / clip.w + 0.5;
    return float2(uv.x, 1.0 - uv.y);
}

// The texel under uv at a level (each side of level 0 halved per level), clamped to the level.
float zuHiZAt(float2 uv, uint level)
{
    const int2 size = max(int2(uint2(screenSize_g.xy) >> level), int2(1, 1));
    const int2 texel = clamp(int2(floor(uv * float2(size))), int2(0, 0), size - 1);
    return zuHiZ.Load(int3(texel, level));
}

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const uint i = id.x;
    if (i >= param_g.y)
        return;
    const float4 sphere = boundingSpheres_g[i];
    const float3 c = mul(float4(sphere.xyz, 1.0), view_g).xyz;
    const float r = sphere.w;
    const float4 a = mul(float4(c + float3(-r, -r, r), 1.0), proj_g);
    if (a.z < 0.0)
        return;
    const float4 b = mul(float4(c + float3(r, r, r), 1.0), proj_g);
    const float2 ua = zuTextureCoordinate(a), ub = zuTextureCoordinate(b);
    const float2 extent = abs(ub - ua) * screenSize_g.xy;
    const float wanted = max(log2(max(extent.x, 1e-30)), log2(max(extent.y, 1e-30)));
    const uint level = min(uint(max(trunc(wanted), 0.0)), param_g.x);
    const float m = max(max(max(0.0, zuHiZAt(ua, level)), zuHiZAt(float2(ub.x, ua.y), level)),
                        max(zuHiZAt(float2(ua.x, ub.y), level), zuHiZAt(ub, level)));
    if (a.z >= m)
        zuIndirectArguments.Store3(20 * i, uint3(0, 0, 0));
}
