// The 48-byte block pushed to the pixel stage (b2). The copy's channel modes read a bias, then a
// scale; the final result's channel views a mask (the bits of peParam0_g.x) and a grey (.y). The
// third record is not read.
#ifndef ZU_COPY_CHANNELS_COMMON_HLSLI
#define ZU_COPY_CHANNELS_COMMON_HLSLI

cbuffer CopyChannels : register(b2)
{
    float4 peParam0_g;   // bias
    float4 peParam1_g;   // scale
    float4 peParam2_g;
};

#endif
