// The light-weight path's colour: half-Lambert shading of the albedo with the light at the eye, plus
// the emissive. Reads the light-weight block the mesh uploads at b5 in that path.
#include "../../../shaders/shader_common.hlsli"
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"

cbuffer zuLightWeightMaterial : register(b5)
{
    float4 zuLightEmissive;       // rgb colour, a intensity
    float4 zuLightAlbedo;         // rgb colour, a the object's alpha squared
    float4 zuLightUVOffset01;
    float4 zuLightUVOffset23;
    float4 zuLightUVScale01;
    float4 zuLightUVScale23;
    float4 zuLightSwitches;       // alpha test, albedo texture, albedo detail texture, depth fade
    float4 zuLightBlendValues;    // depth fade start and power, add-blend scale, bloom scale
    float4 zuLightAlphaTest;      // threshold, two UV channels, the draw record
    uint4 zuLightTail;            // post-effect mask
};

Texture2D zuAlbedoTexture : register(t0);
Texture2D zuAlbedoDetailTexture : register(t5);
SamplerState zuMaterialSampler : register(s5);

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};

float4 main(PixelInput input) : SV_Target0
{
    float4 albedo = zuLightAlbedo;
    if (zuLightSwitches.y > 0.5)
        albedo *= zuAlbedoTexture.Sample(zuMaterialSampler, input.uv * zuLightUVScale01.xy + zuLightUVOffset01.xy);
    if (zuLightSwitches.z > 0.5)
    {
        float2 detailUV = input.uv * zuLightUVScale01.zw + zuLightUVOffset01.zw;
        albedo.rgb *= zuAlbedoDetailTexture.Sample(zuMaterialSampler, detailUV).rgb;
    }
    if (zuLightSwitches.x > 0.5) clip(albedo.a - zuLightAlphaTest.x);
    float3 n = normalize(input.normal);
    float3 toEye = normalize(eye_g.xyz - input.world.xyz);
    float halfLambert = dot(n, toEye) * 0.5 + 0.5;
    return float4(albedo.rgb * halfLambert * halfLambert + zuLightEmissive.rgb * zuLightEmissive.a, albedo.a);
}
