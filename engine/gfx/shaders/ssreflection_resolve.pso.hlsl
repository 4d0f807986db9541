// The reflection of each pixel from its hit and the hits of four jittered neighbours, each weighed
// by the surface's GGX lobe and read from the half-size lit image at the level the reflection cone's
// footprint gives, then blended with last frame's result: 0.9375 of the history for a still pixel,
// down to 0.5 for one that moved a pixel or more (or whose depth changed by 1/2048 of the range),
// times the history weight (0 on a reset frame). Record 32 of the post-effect block: param0 and
// param1 the four jitter offsets, param2.x the history weight, param2.y the top level M.
#include "ssr_common.hlsli"

struct zuPostEffectRecord
{
    float4 param0;
    float4 param1;
    float4 param2;
};

cbuffer zuPostEffectPS : register(b2)
{
    zuPostEffectRecord pe_g[64];
};

SamplerState samLinear_Sampler : register(s1);
Texture2D txGBuffer1_Texture : register(t1);
Texture2D txGBuffer2_Texture : register(t2);
Texture2D txSSRUV_Texture : register(t8);
Texture2D txDeferredResult_Texture : register(t9);
Texture2D txPrevSSRFinalResult_Texture : register(t14);
Texture2D<float> txPrevPosition_Texture : register(t15);

static const int kSSRRecord = 32;

float zuLinearSceneDepthAt(float2 texturePosition)
{
    return zuSceneDepth(txGBuffer4_Texture.SampleLevel(samLinear_Sampler, texturePosition, 0.0));
}

float4 main(SSRIn input) : SV_Target0
{
    const float2 uv = input.uv.xy, s = input.uv.zw;
    const float2 used = zuUsedPart();
    const zuPostEffectRecord rec = pe_g[kSSRRecord];
    const float2 offsets[4] = { rec.param0.xy, rec.param0.zw, rec.param1.xy, rec.param1.zw };
    const float top = rec.param2.y, historyWeight = rec.param2.x;

    const float rough = max(txGBuffer2_Texture.SampleLevel(samPoint_Sampler, uv, 0.0).g, 0.001);
    const float alpha = max(rough * rough, 0.001);
    const float alpha2 = alpha * alpha;
    const float z0 = zuLinearSceneDepthAt(uv);
    const float3 p = zuViewPoint(zuPixelCentre(uv / used), z0);
    const float3 n = normalize(zuToView(zuGBufferNormalVector(txGBuffer1_Texture.SampleLevel(samPoint_Sampler, uv, 0.0))));
    const float3 v = normalize(-p);
    const float nv = saturate(dot(n, v));

    float3 colourSum = float3(0.0, 0.0, 0.0);
    float weightSum = 0.0, alphaSum = 0.0, d0 = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const float4 h = txSSRUV_Texture.SampleLevel(samPoint_Sampler, uv + offsets[k], 0.0);
        const float zh = zuLinearSceneDepthAt(h.xy);
        const float3 q = zuViewPoint(zuPixelCentre(h.xy / used), zh);
        const float3 l = lerp(h.xyz, normalize(q - p), h.w);
        if (k == 0)
            d0 = dot(q - p, q - p);
        if (dot(l, l) <= 0.5)
            continue;
        const float nl = saturate(dot(n, l));
        const float3 halfVector = normalize(l + v);
        const float nh = saturate(dot(n, halfVector));
        const float dTerm = nh * nh * (alpha2 - 1.0) + 1.0;
        const float ggx = alpha2 / (3.14159274 * dTerm * dTerm);
        const float g = nv / (nv * (1.0 - alpha / 2.0) + alpha / 2.0) * nl / (nl * (1.0 - alpha / 2.0) + alpha / 2.0);
        float w = ggx * g / (4.0 * nl * nv + 0.0001);
        const float footX = 0.5 * abs(zh) * cameraParamPreCalc_g.y * cameraParam_g.y / screenSize_g.x;
        const float footY = 0.5 * abs(zh) * cameraParamPreCalc_g.y / screenSize_g.y;
        const float footprint = max(footX * footX + footY * footY, 0.0001);
        const float cone = 0.9 / (1.0 + 0.1 * (alpha2 - 1.0));
        const float area = d0 * (1.0 - cone) * cone * 3.141592;
        const float level = footprint < area ? clamp(0.5 * log2(area / footprint), 0.0, top) : 0.0;
        const float ratio = level / top;
        const float fade = 1.0 - max(ratio * ratio - 0.3, 0.0);
        const float3 colour = txDeferredResult_Texture.SampleLevel(samLinear_Sampler, h.xy, level).rgb;
        if (k == 0)
            w = w / 16.0;
        colourSum += colour * nl * w * h.w;
        weightSum += w;
        alphaSum += w * fade * h.w;
    }
    const float4 resolved = float4(colourSum, alphaSum) / max(weightSum, 0.001);

    const float near = cameraParam_g.z, far = cameraParam_g.w;
    const float previousDepth = txPrevPosition_Texture.SampleLevel(samPoint_Sampler, uv, 0.0);
    const float zp = near + previousDepth * (far - near);
    const float3 pp = zuViewPoint(zuPixelCentre(s), zp);
    const float4 world = mul(float4(pp, 1.0), prevViewInverse_g);
    const float4 projected = mul(float4(world.xyz, 1.0), viewProjection_g);
    const float2 t = 0.5 * projected.xy / projected.w + 0.5;
    const float motion = max(abs(t.x - s.x) * screenSize_g.x, abs((1.0 - t.y) - s.y) * screenSize_g.y);
    const float depthChange = 2048.0 * abs(txGBuffer4_Texture.SampleLevel(samPoint_Sampler, uv, 0.0) - previousDepth);
    const float keep = (0.9375 - 0.4375 * min(max(motion, depthChange), 1.0)) * historyWeight;
    const float4 history = txPrevSSRFinalResult_Texture.SampleLevel(samLinear_Sampler, uv, 0.0);
    return resolved + keep * (history - resolved);
}
