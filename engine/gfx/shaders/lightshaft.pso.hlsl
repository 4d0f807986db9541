// The light shaft: light scattered along the view ray where the directional light reaches it. From
// the eye to the pixel's world position (from its linear depth), 127 steps between start and
// min(distance, end) gather the light's shadow at each point times i^2 x density / 128 x intensity
// over the squared distance g of the point beyond the light point along the light; the sum over
// 690880 (the sum of i^2 for i = 1 to 127) x distance^2 x intensity, saturated, adds the light's
// colour times alpha (record 21: start, end, density, intensity; distance, alpha). Pixels nearer
// than start are left as they are.
#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"
#include "shadow_cascade_common.hlsli"

Texture2D txColor_Texture : register(t8);
Texture2D<float> txGBuffer4_Texture : register(t4);
Texture2DArray<float> txShadowDepth_Texture : register(t9);
SamplerState samPoint_Sampler : register(s0);
SamplerComparisonState cmpSampler_CmpState : register(s2);

static const uint kLightShaftRecord = 21;

// 1 where the light reaches the point at p (its position through cascade k's view-projection), 0 in
// its shadow; 1 outside the map (past `edge` in x or y).
float zuShaftShadow(float4 p, uint k, float edge)
{
    if (abs(p.x) > edge || abs(p.y) > edge)
        return 1.0;
    float reference = saturate(abs(p.z) - shadowBias_g[k]);
    return txShadowDepth_Texture.SampleCmpLevelZero(cmpSampler_CmpState, float3(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5, k), reference);
}

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float4 c = txColor_Texture.Sample(samPoint_Sampler, uv.xy);
    zuPostEffectRecord r = pe_g[kLightShaftRecord];
    float start = r.param0.x, end = r.param0.y, density = r.param0.z, intensity = r.param0.w;
    float lightDistance = r.param1.x, alpha = r.param1.y;
    float3 P = zuWorldPositionFromLinearDepth(uv.zw, txGBuffer4_Texture.Load(int3(int2(position.xy), 0)));
    float3 e = eye_g.xyz;
    float dist = length(P - e);
    if (dist < start)
        return c;
    float3 V = (P - e) / dist;
    float stepLength = (min(dist, end) - start) / 128.0;
    float d = density / 128.0;
    float3 X0 = e + V * start;
    float3 dX = V * stepLength;
    float3 Lp = float3(lookAt_g.x + lightDistance * lightDir_g.x, 1.0 + lightDistance * lightDir_g.y,
                       lookAt_g.y + lightDistance * lightDir_g.z);
    zuShadowMarch march = zuShadowMarchAlong(X0, dX);
    float width, height, layers;
    txShadowDepth_Texture.GetDimensions(width, height, layers);
    float edge = 1.0 - 1.0 / width;
    float sum = 0.0;
    for (int i = 1; i < 128; ++i) {
        float t = float(i - 1);
        float3 X = X0 + dX * t;
        uint k;
        float4 p = zuShadowMarchPoint(march, t, k);
        float g = max(-dot(lightDir_g.xyz, X - Lp), 0.001);
        sum += zuShaftShadow(p, k, edge) * float(i * i) * d * intensity / (g * g);
    }
    float a = saturate(sum / 690880.0 * dist * dist * intensity);
    return c + lightColor_g * a * alpha;
}
