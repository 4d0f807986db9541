// Reads the G-buffer's first target through the point and the linear sampler: red and green from the
// first read, blue and alpha from the second.
Texture2D txGBuffer0_Texture : register(t0);
SamplerState samPoint_Sampler : register(s0);
SamplerState samLinear_Sampler : register(s1);

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float4 p = txGBuffer0_Texture.Sample(samPoint_Sampler, uv.zw);
    float4 l = txGBuffer0_Texture.Sample(samLinear_Sampler, uv.zw);
    return float4(p.rg, l.ba);
}
