// The depth of field's focus pass: the source into the work target, each pixel of an object that
// takes part weighted by its sharpness (the focus weight times the sprite count times the weight per
// sprite; 0.01 where it is nearly all blur), every other pixel with weight 1.
#include "dof_common.hlsli"
#include "posteffect_source.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D txGBuffer4_Texture : register(t4);

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = float4(zuPostEffectSource(input).rgb, 1.0);
    if (!zuDofFlagAt(txGBuffer3_Texture, int2(input.position.xy)))
        return c;
    float z = zuViewDistance(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, input.uv.xy, 0).r);
    float f = 1.0 - zuDofBlurAmount(z);
    if (f > 0.01)
        return c * (f * dofSpriteCountX * dofSpriteCountY * ZU_DOF_FOCUS_WEIGHT);
    return c * 0.01;
}
