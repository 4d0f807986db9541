// One draw's shadow: the source's red channel (the resolved shadow) as grey on the pixels whose
// G-buffer record number (RT3) is the pushed one (the bits of peParam0_g.x), the pushed grey
// peParam0_g.y elsewhere.
#include "view_common.hlsli"
#include "copy_channels_common.hlsli"

Texture2D src_Texture : register(t8);
Texture2D<uint> txGBuffer3_Texture : register(t3);

float4 main(ViewIn input) : SV_Target0
{
    uint record = txGBuffer3_Texture.Load(int3(input.position.xy, 0));
    if (record != asuint(peParam0_g.x))
        return zuGrey(peParam0_g.y);
    return zuGrey(src_Texture.Sample(samPoint_Sampler, input.uv.xy).r);
}
