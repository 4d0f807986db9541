// One pass of the reflections' mip blur: 15 point taps along peParam0_g.xy, at p - j d (not clamped),
// p and min(p + j d, peParam0_g.zw) for j = 1 to 7, weighted by kernel peParam1_g.x (the centre w_0,
// each side tap w_j / 2). Only RGB is filtered; a result whose brightest channel passes 5 is scaled
// so that channel is 5 (hue kept); alpha 1.
cbuffer SSRBlur : register(b2)
{
    float4 peParam0_g;
    uint4 peParam1_g;
    float4 peParam2_g;
};

Texture2D txSource_Texture : register(t8);
SamplerState samPoint_Sampler : register(s0);

static const float kWeights[4][8] = {
    { 0.857365012, 0.110339999, 0.0171150006, 0.00603999989, 0.0033199999, 0.002324, 0.00186700001, 0.00162899995 },
    { 0.476588994, 0.269059002, 0.105457999, 0.0521260016, 0.0330380015, 0.0247670002, 0.0206240006, 0.0183380004 },
    { 0.251450986, 0.212924004, 0.150040001, 0.107640997, 0.0841109976, 0.0710979998, 0.0636079982, 0.0591269992 },
    { 0.108604997, 0.110251002, 0.114657, 0.120672002, 0.127238005, 0.133690998, 0.139708996, 0.145177007 } };

struct BlurIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

float4 main(BlurIn input) : SV_Target0
{
    const float2 p = input.uv.xy, d = peParam0_g.xy, limit = peParam0_g.zw;
    const uint k = min(peParam1_g.x, 3u);
    float3 c = kWeights[k][0] * txSource_Texture.SampleLevel(samPoint_Sampler, p, 0.0).rgb;
    for (int j = 1; j < 8; ++j)
    {
        const float3 minus = txSource_Texture.SampleLevel(samPoint_Sampler, p - float(j) * d, 0.0).rgb;
        const float3 plus = txSource_Texture.SampleLevel(samPoint_Sampler, min(p + float(j) * d, limit), 0.0).rgb;
        c += kWeights[k][j] * 0.5 * (minus + plus);
    }
    return float4(c * 5.0 / max(5.0, max(c.r, max(c.g, c.b))), 1.0);
}
