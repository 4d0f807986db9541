// The velocity texture's red and green channels.
#include "view_common.hlsli"

Texture2D src_Texture : register(t8);

float4 main(ViewIn input) : SV_Target0
{
    return float4(src_Texture.Sample(samPoint_Sampler, input.uv.xy).rg, 0.0, 1.0);
}
