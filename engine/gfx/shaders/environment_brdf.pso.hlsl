// The split-sum environment BRDF: for the cosine between normal and view across (u) and the
// roughness down (v), the scale (r) and bias (g) that turn the specular colour F0 into the
// integrated GGX reflectance F0 x scale + bias. Importance sampled over the GGX distribution with
// the Smith masking term (k = roughness^2 / 2), 512 Hammersley points a texel.
#include "shader_common.hlsli"

static const uint kSamples = 512;

float2 hammersley(uint i)
{
    return float2(float(i) / float(kSamples), float(reversebits(i)) * 2.3283064365386963e-10);
}

float3 sampleGGX(float2 xi, float roughness)
{
    float a = roughness * roughness;
    float phi = 2.0 * ZU_PI * xi.x;
    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
    return float3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
}

float smithTerm(float cosine, float k)
{
    return cosine / (cosine * (1.0 - k) + k);
}

float2 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float NoV = uv.x;
    float roughness = uv.y;
    float3 V = float3(sqrt(1.0 - NoV * NoV), 0.0, NoV);
    float k = roughness * roughness * 0.5;
    float scale = 0.0;
    float bias = 0.0;
    for (uint i = 0; i < kSamples; ++i)
    {
        float3 H = sampleGGX(hammersley(i), roughness);
        float3 L = 2.0 * dot(V, H) * H - V;
        float NoL = saturate(L.z);
        float NoH = saturate(H.z);
        float VoH = saturate(dot(V, H));
        if (NoL > 0.0)
        {
            float G = smithTerm(NoV, k) * smithTerm(NoL, k);
            float visibility = G * VoH / (NoH * NoV);
            float Fc = pow(1.0 - VoH, 5.0);
            scale += (1.0 - Fc) * visibility;
            bias += Fc * visibility;
        }
    }
    return float2(scale, bias) / float(kSamples);
}
