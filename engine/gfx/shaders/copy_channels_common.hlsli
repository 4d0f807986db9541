// The channel modes' block (pushed, b2): bias, then scale; the third record is not read.
#ifndef ZU_COPY_CHANNELS_COMMON_HLSLI
#define ZU_COPY_CHANNELS_COMMON_HLSLI

cbuffer CopyChannels : register(b2)
{
    float4 peParam0_g;   // bias
    float4 peParam1_g;   // scale
    float4 peParam2_g;
};

#endif
