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

// The cascade of X.
uint zuShadowCascade(float3 X)
{
    return zuShadowCascadeOfW(mul(float4(X, 1.0), shadow_viewProjection_g).w);
}

#endif
