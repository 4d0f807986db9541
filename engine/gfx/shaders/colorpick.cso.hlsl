// Picks the colour under the colour-pick position (record 6 of the parameter block) in the picture
// at t0: its four channels, as floats, into words 0-3 of the pick buffer (see pick_common.hlsli).
#include "pick_common.hlsli"

Texture2D<float4> src : register(t0);

[numthreads(1, 1, 1)]
void main()
{
    uint width, height;
    src.GetDimensions(width, height);
    if (width == 0 || height == 0)
        return;
    float4 c = src.Load(zuPickedTexel(kColorPickRecord, width, height));
    for (uint k = 0; k < 4; ++k)
        zuPickResults[kPickedColorWord + k] = asuint(c[k]);
}
