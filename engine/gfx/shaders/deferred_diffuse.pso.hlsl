// The lit diffuse light ("Diffuse", t13) where the lit G-buffer pass wrote the pixel (flag 0x4);
// other pixels are discarded.
#include "view_common.hlsli"

Texture2D txGBuffer0_Texture : register(t0);
Texture2D diffuse_Texture : register(t13);

float4 main(ViewIn input) : SV_Target0
{
    if ((zuGBufferFlags(txGBuffer0_Texture.Sample(samPoint_Sampler, input.uv.xy).a) & 0x4u) == 0)
        discard;
    return float4(diffuse_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb, 1.0);
}
