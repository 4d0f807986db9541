// A depth-of-field sprite's pixel: the bokeh shape times the centre's colour and blur, added to the
// work target over objects that take part. A sprite from behind the focus band fades out over sharp
// pixels (weighted by the blur of the scene point under it); one from in front spreads over all.
#include "dof_common.hlsli"

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D txGBuffer4_Texture : register(t4);
Texture2D txBokeh_Texture : register(t10);
SamplerState samPoint_Sampler : register(s0);
SamplerState samLinear_Sampler : register(s1);

struct SpriteIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
    float4 colour : TEXCOORD1;
    float4 depth : TEXCOORD2;
};

float4 main(SpriteIn input) : SV_Target0
{
    float4 shape = txBokeh_Texture.Sample(samLinear_Sampler, input.uv.xy);
    if (!zuDofFlagAt(txGBuffer3_Texture, int2(input.depth.zw * screenReserveSize_g.xy)) || shape.a < 0.0001)
        discard;
    float g = 1.0;
    if (input.depth.x > dofFocusPos + dofFocusRange)
        g = zuDofBlurAmount(zuViewDistance(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, input.depth.zw, 0).r));
    return shape * input.colour * input.depth.y * g;
}
