// G-buffer RT4's linear depth as grey.
#include "view_common.hlsli"

Texture2D txGBuffer4_Texture : register(t4);

float4 main(ViewIn input) : SV_Target0
{
    return zuGrey(txGBuffer4_Texture.Sample(samPoint_Sampler, input.uv.xy).r);
}
