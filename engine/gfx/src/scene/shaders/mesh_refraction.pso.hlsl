// The refraction program: the scene behind the surface (the frame's refraction copy, t10), seen through
// the surface's normal bent by the refraction ratio and tinted by the albedo, with the environment's
// reflection added by a Fresnel term of the roughness and metallic, the ambient occlusion and the
// emissive term. It reads the material's 192-byte block at b5 and takes the surface the mesh vertex
// stage (or the tessellation's domain stage) hands on; texture coordinates are the material's UV
// vectors applied here (u x scale + offset, by each texture's UV channel).

#include "../../../shaders/shader_common.hlsli"
#define NO_MESH_TRANSFORMS
#include "mesh_common.hlsli"

cbuffer zuConstantBufferRefractionMaterial : register(b5)
{
    float4 emissive_g;                          // rgb: colour x intensity, a: scale
    float4 refractionMeshAlbedoColor;           // a: times the object's alpha
    float4 refractionMeshUVOffset0;             // sets 0 (xy) and 1 (zw)
    float4 refractionMeshUVOffset1;             // sets 2 and 3
    float4 refractionMeshUVScale0;
    float4 refractionMeshUVScale1;
    float4 refractionMeshParam;                 // roughness, metallic, 0, alpha test (1 on, -1 off)
    float4 refractionMeshUseParam0;             // albedo, albedo detail, normal, normal detail
    float4 refractionMeshUseParam1;             // ambient occlusion, roughness, metallic, 0
    float refractionMeshTessFactor;
    float refractionMeshTessHeightScale;
    float refractionMeshTessHeightOffset;
    float refractionMeshRefractionRatio;
    float refractionMeshAlphaTestThreshold;
    uint refractionAlbedoUVChannel;
    uint refractionAlbedoDetailUVChannel;
    uint refractionNormalUVChannel;
    uint refractionNormalDetailUVChannel;
    uint refractionAOUVChannel;
    uint nouse_refractionMetallicUVChannel;
    uint refractionRoughnessUVChannel;
};

Texture2D txColor_Texture : register(t0);
Texture2D txAO_Texture : register(t1);
Texture2D txRoughness_Texture : register(t3);
TextureCube txEnvironment_Texture : register(t4);
Texture2D txNormal_Texture : register(t6);
Texture2D txColorDetail_Texture : register(t7);
Texture2D txNormalDetail_Texture : register(t8);
Texture2D txScene_Texture : register(t10);
SamplerState samLinear_Sampler : register(s6);
SamplerState samPointMirror_Sampler : register(s7);
SamplerState samLinearClamp_Sampler : register(s8);

struct RefractionInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 world : TEXCOORD2;
};

bool zuOn(float flag) { return flag > 0.5; }

float2 zuRefractionUV(float2 uv, uint set)
{
    float4 offset = (set & 2) ? refractionMeshUVOffset1 : refractionMeshUVOffset0;
    float4 scale = (set & 2) ? refractionMeshUVScale1 : refractionMeshUVScale0;
    return uv * ((set & 1) ? scale.zw : scale.xy) + ((set & 1) ? offset.zw : offset.xy);
}

// The tangent-space normal turned into world space by the frame the screen-space derivatives give.
float3 zuRefractionPerturb(float3 n, float3 world, float2 uv, float3 tangentNormal)
{
    float3 dp1 = ddx(world), dp2 = ddy(world);
    float2 duv1 = ddx(uv), duv2 = ddy(uv);
    float3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    float3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    float3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = rsqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
    return normalize(tangentNormal.x * t * scale + tangentNormal.y * b * scale + tangentNormal.z * n);
}

float4 main(RefractionInput input) : SV_Target0
{
    float4 albedo = refractionMeshAlbedoColor;
    if (zuOn(refractionMeshUseParam0.x))
        albedo *= txColor_Texture.Sample(samLinear_Sampler, zuRefractionUV(input.uv, refractionAlbedoUVChannel));
    clip(albedo.a - refractionMeshAlphaTestThreshold * refractionMeshParam.w);
    if (zuOn(refractionMeshUseParam0.y))
        albedo.rgb *= txColorDetail_Texture.Sample(samLinear_Sampler, zuRefractionUV(input.uv, refractionAlbedoDetailUVChannel)).rgb;

    float3 n = normalize(input.normal);
    if (zuOn(refractionMeshUseParam0.z)) {
        float2 uv = zuRefractionUV(input.uv, refractionNormalUVChannel);
        float3 t = txNormal_Texture.Sample(samLinear_Sampler, uv).xyz * 2.0 - 1.0;
        if (zuOn(refractionMeshUseParam0.w)) {
            float2 detailUV = zuRefractionUV(input.uv, refractionNormalDetailUVChannel);
            t = normalize(float3(t.xy + txNormalDetail_Texture.Sample(samLinear_Sampler, detailUV).xy * 2.0 - 1.0, t.z));
        }
        n = zuRefractionPerturb(n, input.world.xyz, uv, t);
    }
    float ao = zuOn(refractionMeshUseParam1.x)
                   ? txAO_Texture.Sample(samLinear_Sampler, zuRefractionUV(input.uv, refractionAOUVChannel)).r
                   : 1.0;
    float roughness = zuOn(refractionMeshUseParam1.y)
                          ? txRoughness_Texture.Sample(samLinear_Sampler, zuRefractionUV(input.uv, refractionRoughnessUVChannel)).r
                          : refractionMeshParam.x;
    float metallic = refractionMeshParam.y;

    // The view ray bent at the surface; its turn, seen in view space, moves where the scene copy is read.
    float3 toEye = normalize(eye_g.xyz - input.world.xyz);
    float3 bent = refract(-toEye, n, clamp(refractionMeshRefractionRatio, 0.0, 1.0));
    float3 turn = mul(float4(bent + toEye, 0.0), view_g).xyz;
    float2 screen = input.position.xy * screenSize_g.zw + turn.xy * float2(0.5, -0.5) * 0.25;
    float3 behind = txScene_Texture.SampleLevel(samLinearClamp_Sampler, screen * screenSize_g.xy * screenReserveSize_g.zw, 0).rgb;

    float3 reflected = reflect(-toEye, n);
    float3 environment = txEnvironment_Texture.SampleLevel(samLinear_Sampler, reflected, roughness * 6.0).rgb;
    float3 f0 = lerp(float3(0.04, 0.04, 0.04), albedo.rgb, metallic);
    float cosine = saturate(dot(n, toEye));
    float3 fresnel = f0 + (max(1.0 - roughness, f0) - f0) * pow(1.0 - cosine, 5.0);
    float3 colour = (behind * albedo.rgb * (1.0 - fresnel) + environment * fresnel) * ao;
    colour += emissive_g.xyz * emissive_g.w;
    return float4(colour, albedo.a);
}
