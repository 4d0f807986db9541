// What the six shadow filters share: the shadow block (b4), the G-buffer's flags, static shadow and
// depth, the pixel's world position, its cascade, and where it falls in the cascade's map. Each filter
// writes one value in all four channels of "SS Shadow Target": min(static shadow, lit) (1 lit, 0 in
// shadow), or the static shadow alone for a pixel that receives no shadows.
#ifndef ZU_SHADOW_RESOLVE_COMMON_HLSLI
#define ZU_SHADOW_RESOLVE_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "gbuffer_read.hlsli"

SamplerState samPoint_Sampler : register(s0);
SamplerComparisonState samShadowCompare_Sampler : register(s2);
SamplerState samLinear_Sampler : register(s4);

// Each matrix stored transposed: coordinate k of a point is its dot product with stored row k.
cbuffer zuConstantBufferShadow : register(b4)
{
    float4 shadow_viewProjection_g[4];
    float4 lightViewProjection_g[16];   // four cascades, four rows each
    float4 shadowSplitDistance_g;
    float4 shadowBias_g;
    float4 shadowMipLevel_g;
    float4 shadowParam_g;               // moment minimum variance, bleed cut; slope bias scale, limit
    float4 shadowExpFactor_g;
    uint isSingleShadow_g;
    uint debugCascadeView_g;
    uint2 shadowPadding_g;
};

struct ShadowIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

// Bit 0x1 of the G-buffer flags: the object receives shadows.
static const uint ZU_FLAG_RECEIVES_SHADOW = 0x1;

struct ShadowPixel
{
    bool receives;        // the pixel's object receives shadows
    float staticShadow;   // RT2 alpha
    float3 world;
    uint cascade;
    float4 light;         // the position in the cascade's clip space, divided by w
    bool projected;       // w was not 0 (a skipped cascade has a zero matrix)
};

float zuComponent(float4 v, uint k) { return k == 0 ? v.x : (k == 1 ? v.y : (k == 2 ? v.z : v.w)); }

ShadowPixel zuShadowPixel(ShadowIn input)
{
    ShadowPixel p;
    const int2 pixel = int2(input.position.xy);
    p.receives = (zuGBufferFlagsAt(pixel) & ZU_FLAG_RECEIVES_SHADOW) != 0;
    p.staticShadow = zuGBufferSurface(pixel).a;
    p.world = zuWorldPositionFromLinearDepth(input.uv.zw, zuGBufferLinearDepth(pixel));
    const float4 P = float4(p.world, 1.0);
    const float distance = dot(P, shadow_viewProjection_g[3]);
    p.cascade = distance < shadowSplitDistance_g.x ? 0 : (distance < shadowSplitDistance_g.y ? 1 : (distance < shadowSplitDistance_g.z ? 2 : 3));
    if (isSingleShadow_g != 0)
        p.cascade = 0;
    const uint r = p.cascade * 4;
    const float4 q = float4(dot(P, lightViewProjection_g[r]), dot(P, lightViewProjection_g[r + 1]),
                            dot(P, lightViewProjection_g[r + 2]), dot(P, lightViewProjection_g[r + 3]));
    p.projected = abs(q.w) > 1e-20;
    p.light = p.projected ? q / q.w : float4(0.0, 0.0, 0.0, 1.0);
    return p;
}

// Whether the cascade covers the point: x and y within the margin m of its edges.
bool zuCovered(ShadowPixel p, float m)
{
    return p.projected && abs(p.light.x) <= m && abs(p.light.y) <= m;
}

float2 zuShadowUV(ShadowPixel p) { return saturate(p.light.xy * float2(0.5, -0.5) + 0.5); }

float4 zuShadowResult(float value) { return float4(value, value, value, value); }

// What every filter answers before its own look-up: a pixel that receives no shadows gives its static
// shadow, and the cascade view (where the filter shows it) the cascade index x 0.25. True when it did.
bool zuShadowAnswered(ShadowPixel p, bool cascadeView, out float4 result)
{
    result = zuShadowResult(min(p.staticShadow, 1.0));
    if (!p.receives)
        return true;
    if (cascadeView && debugCascadeView_g != 0)
    {
        result = zuShadowResult(float(p.cascade) * 0.25);
        return true;
    }
    return false;
}

#endif
