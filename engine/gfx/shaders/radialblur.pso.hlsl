// The radial blur: away from the screen centre, none inside the inner radius, its length growing
// from the inner scale to the outer scale across the ring.
#include "lineblur_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c0 = txColor_Texture.Sample(samLinear_Sampler, input.uv.xy);
    float2 q = input.uv.zw - 0.5;
    float r = length(q);
    float inner = param0_g.x;
    if (r <= inner)
        return c0;
    float t = saturate((r - inner) * param1_g.x);
    float len = param0_g.y + t * (param0_g.w - param0_g.y);
    return zuLineBlur(input.uv.xy, c0, len, q / r, param1_g.y);
}
