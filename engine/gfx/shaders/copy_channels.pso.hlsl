// The source's texel, point sampled, times the scale plus the bias, channel by channel.
#include "copy_common.hlsli"
#include "copy_channels_common.hlsli"

float4 main(CopyIn input) : SV_Target0
{
    return src_Texture.Sample(samPoint_Sampler, input.uv.xy) * peParam1_g + peParam0_g;
}
