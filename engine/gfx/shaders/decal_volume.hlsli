// Where a surface point lies in a decal's volume and how much of the decal it takes: the one rule of
// the screen-space decal lights (decallight.pso) and of the one-shot decals a mesh draws into its own
// decal targets (decallight_material.pso).
//
// The volume is a truncated pyramid: its near face centred on `position` with half extents
// `xAxis` x widthRatio and `zAxis` x heightRatio, its far face at position + `projection` with half
// extents `xAxis` and `zAxis`. A point inside has t (0 at the near face, 1 at the far one along the
// projection) and a place across the face at t, -1 to 1 in each direction, that the decal's UV offset
// and scale turn into the decal textures' coordinates. The coverage fades over the first and last
// `thickness` of the depth and with the surface turning away from the projection.

#ifndef ZU_DECAL_VOLUME_HLSLI
#define ZU_DECAL_VOLUME_HLSLI

struct zuDecalVolume
{
    float3 position;
    float3 xAxis;          // the X axis x end width / 2
    float widthRatio;      // start width / end width
    float3 zAxis;          // the Z axis x end height / 2
    float heightRatio;
    float3 projection;     // the Y axis x -(end depth)
    float inverseDepth;    // 1 / the projection's length
    float4 uvOffsetScale;  // offset xy, scale zw
    float thickness;
};

// False when P lies outside the volume; else its depth t and the decal textures' coordinates.
bool zuDecalPlace(zuDecalVolume v, float3 P, out float t, out float2 uv)
{
    float3 local = P - v.position;
    t = dot(local, v.projection) * v.inverseDepth * v.inverseDepth;
    uv = 0;
    if (t < 0.0 || t > 1.0) return false;
    float2 extent = float2(lerp(v.widthRatio, 1.0, t), lerp(v.heightRatio, 1.0, t));
    float2 across = float2(dot(local, v.xAxis) / dot(v.xAxis, v.xAxis), dot(local, v.zAxis) / dot(v.zAxis, v.zAxis)) / extent;
    if (any(abs(across) > 1.0)) return false;
    uv = (across * 0.5 + 0.5) * v.uvOffsetScale.zw + v.uvOffsetScale.xy;
    return true;
}

// The unit direction from the far face back towards the position (the way a receiving surface faces).
float3 zuDecalTowards(zuDecalVolume v) { return -v.projection * v.inverseDepth; }

// The coverage at depth t on a surface of unit normal n (before the decal's own mask).
float zuDecalCoverage(zuDecalVolume v, float t, float3 n)
{
    float facing = saturate(dot(n, zuDecalTowards(v)) * 2.0);
    float ends = v.thickness > 0.0 ? saturate(min(t, 1.0 - t) / v.thickness) : 1.0;
    return facing * ends;
}

// A normal texel (0.5-biased) of the decal's own frame (x along X, y along Z, z against the
// projection) in world space.
float3 zuDecalNormal(zuDecalVolume v, float3 texel)
{
    float3 n = texel * 2.0 - 1.0;
    return normalize(n.x * normalize(v.xAxis) + n.y * normalize(v.zAxis) + n.z * zuDecalTowards(v));
}

float4 zuUnpackColor(uint packed)
{
    return float4(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24) / 255.0;
}

float zuByte(uint packed, uint index) { return float((packed >> (index * 8)) & 0xFF) / 255.0; }

// What a point of the volume at depth t takes of the decal's four textures (one sampler), each with
// the weight its target blends it by: texture 0's albedo x colour 0 (weight its alpha x coverage),
// texture 1's normal turned into the world (weight colour 1's alpha x coverage), texture 2's roughness
// and metallic x colour 2's red (weight colour 2's alpha x coverage), texture 3's mask x colour 3's
// red over all three. A missing texture weighs 0, so its target keeps what it holds.
struct zuDecalTexels
{
    float4 albedo;         // a: the weight
    float3 normal;
    float normalWeight;
    float2 surface;        // roughness, metallic
    float surfaceWeight;
};

zuDecalTexels zuTakeDecal(zuDecalVolume v, float t, float2 uv, float3 surfaceNormal, uint color0, uint color1,
                          uint textureBits, Texture2D albedoTexture, Texture2D normalTexture, Texture2D surfaceTexture,
                          Texture2D maskTexture, SamplerState s)
{
    float mask = (textureBits & 0x8) != 0 ? maskTexture.Sample(s, uv).r * zuByte(textureBits, 2) : 1.0;
    float coverage = zuDecalCoverage(v, t, surfaceNormal) * mask;
    zuDecalTexels d;
    float4 albedo = albedoTexture.Sample(s, uv) * zuUnpackColor(color0);
    d.albedo = float4(albedo.rgb, (textureBits & 0x1) != 0 ? albedo.a * coverage : 0.0);
    d.normal = zuDecalNormal(v, normalTexture.Sample(s, uv).xyz);
    d.normalWeight = (textureBits & 0x2) != 0 ? zuUnpackColor(color1).a * coverage : 0.0;
    d.surface = surfaceTexture.Sample(s, uv).rg * zuByte(textureBits, 1);
    d.surfaceWeight = (textureBits & 0x4) != 0 ? zuByte(textureBits, 3) * coverage : 0.0;
    return d;
}

#endif
