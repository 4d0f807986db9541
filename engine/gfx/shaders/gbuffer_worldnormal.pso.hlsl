// G-buffer RT1's stored normal as it is.
#include "view_common.hlsli"

Texture2D txGBuffer1_Texture : register(t1);

float4 main(ViewIn input) : SV_Target0
{
    return float4(txGBuffer1_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb, 1.0);
}
