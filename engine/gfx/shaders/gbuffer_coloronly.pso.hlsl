// White on colour-only objects (RT0 flag 0x2), black elsewhere.
#include "view_common.hlsli"

Texture2D txGBuffer0_Texture : register(t0);

float4 main(ViewIn input) : SV_Target0
{
    uint flags = zuGBufferFlags(txGBuffer0_Texture.Sample(samPoint_Sampler, input.uv.xy).a);
    return zuGrey((flags & 0x2u) != 0 ? 1.0 : 0.0);
}
