// Picks the object id under the id-pick position (record 24 of the parameter block) in the G-buffer's
// id target at t0 (RT3, one 32-bit id a texel) into word 4 of the pick buffer (see pick_common.hlsli).
#include "pick_common.hlsli"

Texture2D<uint> zuIds : register(t0);

[numthreads(1, 1, 1)]
void main()
{
    uint width, height;
    zuIds.GetDimensions(width, height);
    if (width == 0 || height == 0)
        return;
    zuPickResults[kPickedIdWord] = zuIds.Load(zuPickedTexel(kObjectIdPickRecord, width, height));
}
