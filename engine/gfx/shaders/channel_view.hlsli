// The channel views (r2rgb, g2rgb, b2rgb, a2rgb, rg2rgb): one channel of the source as grey, or its
// red and green over a blue of 0, on the pixels whose draw record's post-effect mask shares a bit with
// the pushed mask (the bits of peParam0_g.x), the pushed grey peParam0_g.y elsewhere (and where
// nothing was drawn).
#ifndef ZU_CHANNEL_VIEW_HLSLI
#define ZU_CHANNEL_VIEW_HLSLI

#include "view_common.hlsli"
#include "draw_parameters.hlsli"
#include "copy_channels_common.hlsli"

Texture2D src_Texture : register(t8);
Texture2D<uint> txGBuffer3_Texture : register(t3);

bool zuShownByMask(ViewIn input)
{
    uint mask = asuint(peParam0_g.x);
    uint flags = zuDrawRecord(txGBuffer3_Texture.Load(int3(input.position.xy, 0))).param0.z;
    return (flags & mask) != 0;
}

float4 zuChannelView(ViewIn input, uint channel)
{
    if (!zuShownByMask(input))
        return zuGrey(peParam0_g.y);
    return zuGrey(src_Texture.Sample(samPoint_Sampler, input.uv.xy)[channel]);
}

float4 zuRedGreenView(ViewIn input)
{
    if (!zuShownByMask(input))
        return zuGrey(peParam0_g.y);
    return float4(src_Texture.Sample(samPoint_Sampler, input.uv.xy).rg, 0.0, 1.0);
}

#endif
