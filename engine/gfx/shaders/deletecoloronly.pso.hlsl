// The source's colour, black on colour-only objects (draw kind 5).
#include "view_common.hlsli"
#include "draw_parameters.hlsli"

Texture2D src_Texture : register(t8);
Texture2D<uint> txGBuffer3_Texture : register(t3);

float4 main(ViewIn input) : SV_Target0
{
    zuDrawParameter record = zuDrawRecord(txGBuffer3_Texture.Load(int3(input.position.xy, 0)));
    if (record.param0.x == ZU_DRAW_KIND_COLOR_ONLY)
        return float4(0.0, 0.0, 0.0, 1.0);
    return float4(src_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb, 1.0);
}
