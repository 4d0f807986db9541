// The forward box: one directional light, the environment's reflection (its level roughness x 8)
// scaled and biased by the BRDF table, and the irradiance; metallic mixes the colour into the
// specular colour. Alpha 0.5.
#include "box_common.hlsli"

TextureCube txRadiance_Texture : register(t8);
TextureCube txIrradiance_Texture : register(t9);
Texture2D txBrdf_Texture : register(t80);
SamplerState samLinear_Sampler : register(s1);
SamplerState samClamp_Sampler : register(s3);

float4 main(zuBoxPixelIn input) : SV_Target0
{
    float3 N = normalize(input.normal);
    float3 V = normalize(eye_g.xyz - input.world);
    float3 R = -V + 2.0 * dot(V, N) * N;
    float roughness = boxPSParam_g.x, metallic = boxPSParam_g.y;
    float3 albedo = boxColor_g.rgb;
    float3 F0 = lerp(float3(0.04, 0.04, 0.04), albedo, metallic);
    float NV = saturate(dot(N, V));
    float2 brdf = txBrdf_Texture.SampleLevel(samClamp_Sampler, float2(NV, roughness), 0.0).xy;
    float3 radiance = txRadiance_Texture.SampleLevel(samLinear_Sampler, float3(-R.x, R.y, R.z), roughness * 8.0).rgb;
    float3 irradiance = txIrradiance_Texture.SampleLevel(samLinear_Sampler, float3(-N.x, N.y, N.z), 0.0).rgb;
    float3 diffuse = albedo * (1.0 - metallic);
    float NL = saturate(dot(N, lightDir_g.xyz));
    float3 colour = diffuse * (irradiance + lightColor_g.rgb * NL) + radiance * (F0 * brdf.x + brdf.y);
    return float4(colour, 0.5);
}
