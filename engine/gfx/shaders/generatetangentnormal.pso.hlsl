// The world normal turned into view space by the view matrix's upper 3 x 3, as (n + 1) x 0.5;
// (0.5, 0.5, 1) where there is no normal to turn.
#include "view_common.hlsli"
#include "frame_constants.hlsli"

Texture2D txGBuffer1_Texture : register(t1);

float4 main(ViewIn input) : SV_Target0
{
    float3 world = zuGBufferNormalVector(txGBuffer1_Texture.Sample(samPoint_Sampler, input.uv.xy));
    float3 n = mul(world, (float3x3)view_g);
    if (dot(n, n) < 1e-6)
        return float4(0.5, 0.5, 1.0, 1.0);
    return float4((n + 1.0) * 0.5, 1.0);
}
