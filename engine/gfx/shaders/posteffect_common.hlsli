// What the post-effect programs share beyond the frame's block: the pass's per-frame parameter
// records (holder constant buffer 3, b2) and the per-pixel post-effect mask, the `param0`.z word of
// the draw record that the pixel's G-buffer draw index (RT3) selects (0 where nothing was drawn).
#ifndef ZU_POSTEFFECT_COMMON_HLSLI
#define ZU_POSTEFFECT_COMMON_HLSLI

#include "draw_parameters.hlsli"

// One record of the parameter block: three float4, 64 records.
struct zuPostEffectRecord
{
    float4 param0;
    float4 param1;
    float4 param2;
};

// A program with a parameter block of its own at b2 defines ZU_POSTEFFECT_OWN_BLOCK first.
#ifndef ZU_POSTEFFECT_OWN_BLOCK
cbuffer zuPostEffectPS : register(b2)
{
    zuPostEffectRecord pe_g[64];
};
#endif

Texture2D<uint> txGBuffer3_Texture : register(t3);

// Mask bits of `param0`.z: which effects a pixel's object takes.
static const uint ZU_EFFECT_BLOOM_SOURCE = 0x1;
static const uint ZU_EFFECT_BLOOM_OVERLAY = 0x2;
static const uint ZU_EFFECT_COLOR_CORRECT = 0x4;
static const uint ZU_EFFECT_DEPTH_OF_FIELD = 0x8;
static const uint ZU_EFFECT_TONE_MAP = 0x10;
static const uint ZU_EFFECT_FOG = 0x20;
static const uint ZU_EFFECT_GRADE = 0x40;
static const uint ZU_EFFECT_MOTION_BLUR = 0x80;
static const uint ZU_EFFECT_GRAIN = 0x100;
static const uint ZU_EFFECT_SHADOW_COLOR_CORRECT = 0x200;
static const uint ZU_EFFECT_SRAA = 0x400;
static const uint ZU_EFFECT_AMBIENT_OCCLUSION = 0x800;
static const uint ZU_EFFECT_SSR = 0x1000;
static const uint ZU_EFFECT_TONE_CURVE = 0x2000;
static const uint ZU_EFFECT_VIGNETTE = 0x4000;

uint zuPostEffectMask(int2 pixel)
{
    return zuDrawRecord(txGBuffer3_Texture.Load(int3(pixel, 0))).param0.z;
}

#endif
