// The frame's draw records (buffer B, t15), one per draw, selected by the draw's record number that
// G-buffer RT3 holds (records are numbered from 1; record 0 is reserved and zero, RT3 0 no object): param0.x the object's kind (5 colour only), .y its light layer, .z the post-effect mask
// (0x8 depth of field, 0x800 ambient occlusion ...); emissive rgb the added light, w the multiplier
// of the lit colour.
#ifndef ZU_DRAW_PARAMETERS_HLSLI
#define ZU_DRAW_PARAMETERS_HLSLI

#include "shader_common.hlsli"

struct zuDrawParameter
{
    uint4 param0;
    float4 emissive;
};

StructuredBuffer<zuDrawParameter> drawParam_g : register(t15);

static const uint ZU_DRAW_KIND_COLOR_ONLY = 5;

// The record of the draw stored in RT3; all zero where nothing was drawn.
zuDrawParameter zuDrawRecord(uint stored)
{
    zuDrawParameter none = (zuDrawParameter)0;
    return zuGBufferHasDraw(stored) ? drawParam_g[stored] : none;
}

#endif
