// What the two pick programs share (colorpick, objidpick): the texel of a texture under a pick
// position of the pass's parameter block (holder constant buffer 3, b2; `param0`.xy of a record, the
// position over the texture's whole reserved size, 0..1), and the pick buffer they write (u0, the
// holder's structured buffer 0 of 16 words): words 0-3 the colour (four floats), word 4 the id. One
// thread does the read.
#ifndef ZU_PICK_COMMON_HLSLI
#define ZU_PICK_COMMON_HLSLI

#include "posteffect_common.hlsli"

RWStructuredBuffer<uint> zuPickResults : register(u0);

static const uint kColorPickRecord = 6, kObjectIdPickRecord = 24;
static const uint kPickedColorWord = 0, kPickedIdWord = 4;

// The texel under the record's position in a width x height texture, kept inside it (a position
// below 0 or NaN gives 0, one at or past 1 the last texel).
int3 zuPickedTexel(uint record, uint width, uint height)
{
    float2 uv = pe_g[record].param0.xy;
    uv = float2(uv.x > 0.0 ? uv.x : 0.0, uv.y > 0.0 ? uv.y : 0.0);
    uint2 texel = min(uint2(floor(uv * float2(width, height))), uint2(width, height) - 1);
    return int3(texel, 0);
}

#endif
