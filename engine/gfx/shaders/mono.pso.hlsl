// The source in grey: its luma dot(rgb, (0.3, 0.59, 0.11)) in the three colour channels, its alpha
// kept.
#include "view_common.hlsli"

Texture2D src_Texture : register(t8);

float4 main(ViewIn input) : SV_Target0
{
    float4 c = src_Texture.Sample(samPoint_Sampler, input.uv.xy);
    float luma = dot(c.rgb, float3(0.3, 0.59, 0.11));
    return float4(luma, luma, luma, c.a);
}
