// Anti-aliasing from the G-buffer's normals and depth (record 25: x scale, y depth scale): each pixel
// of an object that takes it is rebuilt from its 3 x 3 neighbours on the same surface; other pixels
// pass with alpha 1.
#include "sraa_common.hlsli"

float4 main(PixelIn input) : SV_Target0
{
    const int2 pixel = int2(input.position.xy);
    if ((zuPostEffectMask(pixel) & ZU_EFFECT_SRAA) == 0)
        return float4(src_Texture.Load(int3(pixel, 0)).rgb, 1.0);
    float weights[9];
    zuSraaWeights(pixel, pe_g[25].param0.x, pe_g[25].param0.y, weights);
    const int2 last = zuSraaLastPixel();
    float4 colour = float4(0.0, 0.0, 0.0, 0.0);
    [unroll] for (int r = 0; r < 9; ++r)
    {
        const int2 p = clamp(pixel + int2(r % 3 - 1, r / 3 - 1), int2(0, 0), last);
        colour += weights[r] * src_Texture.Load(int3(p, 0));
    }
    return colour;
}
