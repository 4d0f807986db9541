// The directional blur: along the block's direction by a length that the mask's red channel (at the
// screen position times the UV scale plus the UV offset) times the scale gives.
#include "lineblur_common.hlsli"

Texture2D txMask_Texture : register(t9);

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c0 = txColor_Texture.Sample(samLinear_Sampler, input.uv.xy);
    float mask = txMask_Texture.Sample(samLinear_Sampler, input.uv.zw * param1_g.zw + param1_g.xy).r;
    return zuLineBlur(input.uv.xy, c0, mask * param0_g.z, param0_g.xy, param2_g.y);
}
