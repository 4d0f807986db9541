// The sun's shadow block (holder constant buffer 1, b4) as the programs that march through the light's
// cascaded shadow map read it, and the cascade a world point falls in.
#ifndef ZU_SHADOW_CASCADE_COMMON_HLSLI
#define ZU_SHADOW_CASCADE_COMMON_HLSLI

cbuffer zuConstantBufferShadow : register(b4)
{
    float4x4 shadow_viewProjection_g;
    float4x4 lightViewProjection_g[4];
    float4 shadowSplitDistance_g;
    float4 shadowBias_g;
    float4 shadowMipLevel_g;
    float4 shadowParam_g;
    float4 shadowExpFactor_g;
    uint isSingleShadow_g;
    uint debugCascadeView_g;
};

// The cascade of a point whose shadow view-projection has this w, against the split distances; 0 with
// a single map.
uint zuShadowCascadeOfW(float w)
{
    uint k = w < shadowSplitDistance_g.x ? 0 : w < shadowSplitDistance_g.y ? 1 : w < shadowSplitDistance_g.z ? 2 : 3;
    return isSingleShadow_g != 0 ? 0 : k;
}

// A march along a straight line X0 + dX t: its points are straight lines through every shadow
// view-projection too, so the cascade's w and each cascade's map position are taken once, at X0 and
// for the step dX, and each step's own values follow from them.
struct zuShadowMarch
{
    float w0, dw;
    float4 p0, dp0, p1, dp1, p2, dp2, p3, dp3;
};

zuShadowMarch zuShadowMarchAlong(float3 X0, float3 dX)
{
    zuShadowMarch m;
    m.w0 = mul(float4(X0, 1.0), shadow_viewProjection_g).w;
    m.dw = mul(float4(dX, 0.0), shadow_viewProjection_g).w;
    m.p0 = mul(float4(X0, 1.0), lightViewProjection_g[0]), m.dp0 = mul(float4(dX, 0.0), lightViewProjection_g[0]);
    m.p1 = mul(float4(X0, 1.0), lightViewProjection_g[1]), m.dp1 = mul(float4(dX, 0.0), lightViewProjection_g[1]);
    m.p2 = mul(float4(X0, 1.0), lightViewProjection_g[2]), m.dp2 = mul(float4(dX, 0.0), lightViewProjection_g[2]);
    m.p3 = mul(float4(X0, 1.0), lightViewProjection_g[3]), m.dp3 = mul(float4(dX, 0.0), lightViewProjection_g[3]);
    return m;
}

// The cascade k of the march's point at t, and the point's position through k's view-projection,
// chosen by selects, not by indexing a local array (which a software GPU keeps in memory).
float4 zuShadowMarchPoint(zuShadowMarch m, float t, out uint k)
{
    k = zuShadowCascadeOfW(m.w0 + m.dw * t);
    return k == 0 ? m.p0 + m.dp0 * t : k == 1 ? m.p1 + m.dp1 * t : k == 2 ? m.p2 + m.dp2 * t : m.p3 + m.dp3 * t;
}

#endif
