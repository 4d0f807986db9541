// The glare's streak buffers composed: the per-channel maximum of the four inputs at the pixel.
Texture2D txColor0_Texture : register(t8);
Texture2D txColor1_Texture : register(t9);
Texture2D txColor2_Texture : register(t10);
Texture2D txColor3_Texture : register(t11);
SamplerState samLinear_Sampler : register(s1);

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float2 p = uv.zw;
    return max(max(txColor0_Texture.SampleLevel(samLinear_Sampler, p, 0.0), txColor1_Texture.SampleLevel(samLinear_Sampler, p, 0.0)),
               max(txColor2_Texture.SampleLevel(samLinear_Sampler, p, 0.0), txColor3_Texture.SampleLevel(samLinear_Sampler, p, 0.0)));
}
