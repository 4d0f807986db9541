// The source's colour, point sampled, with alpha 1.
#include "copy_common.hlsli"

float4 main(CopyIn input) : SV_Target0
{
    return float4(src_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb, 1.0);
}
