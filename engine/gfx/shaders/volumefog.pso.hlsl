// Volumetric fog: 128 steps from the eye toward the pixel's scene point (the sky at the far distance),
// at most the limit far. At each point three layers of drifting 3-D noise (the red channel at the point
// times the layer's frequency, less its direction x time x frequency x speed, wrapping) gather the
// step's share of their density, each kept at least 1 - its shadow effect where the directional
// light's cascaded shadow map holds the point in shadow (a point more than a texel off the cascade's
// map is lit); the fog F gathers them times a height factor about the height end and a distance
// factor from the start. The layers' colours mix by what each gathered; the output is the colour
// moved toward that mix by min(F, 1) x ratio.
#include "frame_constants.hlsli"
#include "shadow_cascade_common.hlsli"

Texture2D<float> txGBuffer4_Texture : register(t4);
Texture2D txColor_Texture : register(t8);
Texture3D<float> tx3DNoise_Texture : register(t9);
Texture2DArray<float> shadowMap_Texture : register(t10);
SamplerState samLinear_Sampler : register(s1);
SamplerComparisonState cmpSampler_CmpState : register(s2);

cbuffer zuConstantBufferVolumetricFog : register(b2)
{
    float4 param0;   // start, end, power, height start
    float4 param1;   // height end, height power, limit, 1 - shadow effect 0
    float4 param2;   // frequencies, 1 - shadow effect 1
    float4 param3;   // speeds, 1 - shadow effect 2
    float4 param4;   // ratio
    float4 dir0;     // direction, density
    float4 dir1;
    float4 dir2;
    float4 color0;
    float4 color1;
    float4 color2;
};

// x^p with 0^p = 0 for p other than 0 and x^0 = 1 for every x, as the CPU's pow has them.
float zuFogPow(float x, float p)
{
    if (p == 0.0) return 1.0;
    return x > 0.0 ? pow(x, p) : 0.0;
}

// 1 where the light reaches the point at p (its position through cascade k's view-projection, the
// cascade's depth bias beside it), 0 in its shadow; 1 for a point more than a texel off the cascade's
// map (edge: 1 - one texel).
float zuFogShadow(float4 p, uint k, float bias, float edge)
{
    float2 n = p.xy / p.w;
    if (abs(n.x) > edge || abs(n.y) > edge)
        return 1.0;
    float2 t = saturate(float2(n.x + 1.0, 1.0 - n.y) * 0.5);
    float reference = saturate(abs(p.z / p.w) - bias);
    return shadowMap_Texture.SampleCmpLevelZero(cmpSampler_CmpState, float3(t, k), reference);
}

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    int2 pixel = int2(position.xy);
    float4 c = txColor_Texture.Load(int3(pixel, 0));
    float2 centre = (floor(position.xy) + 0.5) * screenSize_g.zw;
    float3 P = zuWorldPositionFromLinearDepth(centre, txGBuffer4_Texture.Load(int3(pixel, 0)));
    float3 R = P - eye_g.xyz;
    float len = length(R);
    float3 D = R / max(len, 1e-6);
    float h = min(len, param1.z) / 128.0;

    float3 frequency = param2.xyz, keep = float3(param1.w, param2.w, param3.w);
    float3 o0 = -dir0.xyz * time_g.y * frequency.x * param3.x;
    float3 o1 = -dir1.xyz * time_g.y * frequency.y * param3.y;
    float3 o2 = -dir2.xyz * time_g.y * frequency.z * param3.z;
    float3 q = h * float3(dir0.w, dir1.w, dir2.w);
    float rd = max(abs(param0.y - param0.x), 0.0001);
    float rh = max(abs(param0.w - param1.x), 0.0001);
    float width, height, layers;
    shadowMap_Texture.GetDimensions(width, height, layers);
    float edge = 1.0 - 1.0 / width;

    // The march is a straight line from the eye.
    float3 X0 = eye_g.xyz, dX = D * h;
    zuShadowMarch march = zuShadowMarchAlong(X0, dX);

    float F = 0.0;
    float3 A = 0.0;
    for (int i = 0; i < 128; ++i) {
        float j = float(i);
        float3 X = X0 + dX * j;
        float t = h * j;
        uint k;
        float4 p = zuShadowMarchPoint(march, j, k);
        float bias = k == 0 ? shadowBias_g.x : k == 1 ? shadowBias_g.y : k == 2 ? shadowBias_g.z : shadowBias_g.w;
        float s = zuFogShadow(p, k, bias, edge);
        float3 n = q * float3(tx3DNoise_Texture.SampleLevel(samLinear_Sampler, X * frequency.x + o0, 0),
                              tx3DNoise_Texture.SampleLevel(samLinear_Sampler, X * frequency.y + o1, 0),
                              tx3DNoise_Texture.SampleLevel(samLinear_Sampler, X * frequency.z + o2, 0));
        float3 a = saturate(s + keep);
        float H = zuFogPow(1.0 - min(abs(X.y - param1.x) / rh, 1.0), param1.y);
        float G = zuFogPow(min(max(t - param0.x, 0.0) / rd, 1.0), param0.z);
        float3 na = n * a;
        F += (na.x + na.y + na.z) * G * H / 3.0;
        A += na;
    }
    float4 K = (A.x * color0 + A.y * color1 + A.z * color2) / max(A.x + A.y + A.z, 0.001);
    return c + min(F, 1.0) * param4.x * (K - c);
}
