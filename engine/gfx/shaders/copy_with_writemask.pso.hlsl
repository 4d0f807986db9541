// The source's colour, point sampled; alpha 1 where the G-buffer holds an object, 0 elsewhere.
#include "copy_common.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);

float4 main(CopyIn input) : SV_Target0
{
    uint id = txGBuffer3_Texture.Load(int3(input.position.xy, 0));
    return float4(src_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb, zuGBufferHasDraw(id) ? 1.0 : 0.0);
}
