// The source, linearly sampled.
#include "copy_common.hlsli"

float4 main(CopyIn input) : SV_Target0
{
    return src_Texture.Sample(samLinear_Sampler, input.uv.xy);
}
