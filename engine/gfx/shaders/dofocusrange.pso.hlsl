// The depth-of-field focus weight (1 - the blur amount) as grey on objects that take part in depth
// of field (draw mask 0x8), white on the others.
#include "view_common.hlsli"
#include "frame_constants.hlsli"
#include "draw_parameters.hlsli"
#include "dof_constants.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D txGBuffer4_Texture : register(t4);

float4 main(ViewIn input) : SV_Target0
{
    uint flags = zuDrawRecord(txGBuffer3_Texture.Load(int3(input.position.xy, 0))).param0.z;
    if ((flags & 0x8u) == 0)
        return float4(1.0, 1.0, 1.0, 1.0);
    float z = zuViewDistance(txGBuffer4_Texture.Sample(samPoint_Sampler, input.uv.xy).r);
    return zuGrey(1.0 - zuDofBlurAmount(z));
}
