// The two textures added, channel by channel (alpha too).
#include "view_common.hlsli"

Texture2D src_Texture : register(t8);
Texture2D add_Texture : register(t9);

float4 main(ViewIn input) : SV_Target0
{
    return src_Texture.Sample(samPoint_Sampler, input.uv.xy) + add_Texture.Sample(samPoint_Sampler, input.uv.xy);
}
