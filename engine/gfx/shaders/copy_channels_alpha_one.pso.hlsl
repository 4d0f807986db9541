// The channel scale and bias of the point-sampled texel, with alpha 1.
#include "copy_common.hlsli"
#include "copy_channels_common.hlsli"

float4 main(CopyIn input) : SV_Target0
{
    float4 c = src_Texture.Sample(samPoint_Sampler, input.uv.xy) * peParam1_g + peParam0_g;
    return float4(c.rgb, 1.0);
}
