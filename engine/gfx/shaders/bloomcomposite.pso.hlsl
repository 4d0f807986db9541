// Up to four images summed with weights: input i is read at s + k_i (uv - s) (s the viewport
// position, uv the used-part coordinate, k_i component i of peParam0_g: 1 the used part, 0 the whole
// texture), weighed by component i of peParam1_g; alpha the scalar peParam2_g.x.
Texture2D txColor0_Texture : register(t8);
Texture2D txColor1_Texture : register(t9);
Texture2D txColor2_Texture : register(t10);
Texture2D txColor3_Texture : register(t11);
SamplerState samLinear_Sampler : register(s1);

cbuffer BloomComposite : register(b2)
{
    float4 peParam0_g;   // where each input is read
    float4 peParam1_g;   // each input's weight
    float4 peParam2_g;   // x the alpha
};

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float2 s = uv.zw, d = uv.xy - uv.zw;
    float3 sum = txColor0_Texture.SampleLevel(samLinear_Sampler, s + peParam0_g.x * d, 0.0).rgb * peParam1_g.x;
    sum += txColor1_Texture.SampleLevel(samLinear_Sampler, s + peParam0_g.y * d, 0.0).rgb * peParam1_g.y;
    sum += txColor2_Texture.SampleLevel(samLinear_Sampler, s + peParam0_g.z * d, 0.0).rgb * peParam1_g.z;
    sum += txColor3_Texture.SampleLevel(samLinear_Sampler, s + peParam0_g.w * d, 0.0).rgb * peParam1_g.w;
    return float4(sum, peParam2_g.x);
}
