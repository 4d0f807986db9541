// The sky: the environment cube's top level in the direction of the pixel, x negated.
TextureCube txEnvironment_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

struct zuSkyIn
{
    float4 position : SV_Position;
    float3 direction : TEXCOORD0;
};

float4 main(zuSkyIn input) : SV_Target0
{
    float3 d = input.direction;
    return float4(txEnvironment_Texture.SampleLevel(samLinear_Sampler, float3(-d.x, d.y, d.z), 0.0).rgb, 1.0);
}
