// What the colour-only programs share: the material's block at b5 (148 bytes written, the buffer
// rounded to 160), the surface the vertex stage hands on, and the texture-coordinate rule.

#ifndef ZU_MESH_COLORONLY_HLSLI
#define ZU_MESH_COLORONLY_HLSLI

cbuffer zuConstantBufferColorOnlyMaterial : register(b5)
{
    float4 emissive_g;                 // rgb: colour x intensity, a: scale
    float4 colorOnlyAlbedoColor;       // a: times the object's alpha
    float4 colorOnlyUVOffset0;         // sets 0 (xy) and 1 (zw)
    float4 colorOnlyUVOffset1;         // sets 2 and 3
    float4 colorOnlyUVScale0;
    float4 colorOnlyUVScale1;
    float colorOnlyAlphaTest;          // 1 on, -1 off
    float colorOnlyUseAlbedo;
    float colorOnlyUseAlbedoDetail;
    float colorOnlyDepthFadeUse;
    float colorOnlyDepthFadeStart;
    float colorOnlyDepthFadePower;
    float colorOnlyAddBlendScale;
    float colorOnlyBloomScale;
    float colorOnlyAlphaTestThreshold;
    uint colorOnlyAlbedoUVChannel;
    uint colorOnlyAlbedoDetailUVChannel;
    uint colorOnlyUID;                 // the draw's id + 1
    uint colorOnlyPosteffectCullingMask;
};

// The surface: world position (w = 1), the albedo (xy) and detail (zw) texture coordinates, a vertex
// colour that is always white and, for the blended program, the clip position once more.
struct zuColorOnlySurface
{
    float4 position : SV_Position;
    float4 world : TEXCOORD0;
    float4 uv : TEXCOORD1;
    float4 color : TEXCOORD2;
#if defined(BLENDED)
    float4 clip : TEXCOORD3;
#endif
};

// A vertex's coordinates in UV set `set` (the low two bits of a channel): u x su + ou, and V scaled and
// offset from its far end, 1 - ((1 - v) x sv + ov). The meshes store one set, which every set reads.
float2 zuColorOnlyUV(float2 uv, uint set)
{
    float4 offset = (set & 2) ? colorOnlyUVOffset1 : colorOnlyUVOffset0;
    float4 scale = (set & 2) ? colorOnlyUVScale1 : colorOnlyUVScale0;
    float2 o = (set & 1) ? offset.zw : offset.xy;
    float2 s = (set & 1) ? scale.zw : scale.xy;
    return float2(uv.x * s.x + o.x, uv.y * s.y - (o.y + s.y - 1.0));
}

#endif
