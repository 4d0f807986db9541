// The first texture less the second, channel by channel, never below zero.
#include "view_common.hlsli"

Texture2D src_Texture : register(t8);
Texture2D sub_Texture : register(t9);

float4 main(ViewIn input) : SV_Target0
{
    float3 a = src_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb;
    float3 b = sub_Texture.Sample(samPoint_Sampler, input.uv.xy).rgb;
    return float4(max(a - b, 0.0), 1.0);
}
