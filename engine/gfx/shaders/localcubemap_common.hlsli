// The box of one local environment map: the unit cube's corners (the shared box vertex table, b1) and
// the map's pushed block (b2) of both stages.
#ifndef ZU_LOCALCUBEMAP_COMMON_HLSLI
#define ZU_LOCALCUBEMAP_COMMON_HLSLI

struct zuBoxVertex
{
    float4 pos;
    float4 normal;
    float4 uv;
};

cbuffer zuBoxParam : register(b2)
{
    float4 boxParam0_g;       // (0, 7, 0, 0)
    float4 boxParam1_g;       // the map's centre
    float4 boxParam2_g;       // x the fade width q, y the radius r, z the layer mask (bits), w 1
    float4 boxParam3_g;
    float4x4 boxTransform_g;  // the unit box scaled by 2.1 r and moved to the centre
};

#endif
