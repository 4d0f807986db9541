// The grade: white point, black point, lift, gain, offset and gamma per channel in the low, middle
// and high ranges blended by the channel mean, then the master range over the blend; pixels whose
// object does not ask for it keep their colour with alpha 1.
#define ZU_POSTEFFECT_OWN_BLOCK
#include "posteffect_common.hlsli"
#include "posteffect_source.hlsli"

cbuffer zuConstantBufferColorGrade : register(b2)
{
    float4 param0[4];   // white point, black point, lift, gain
    float4 param1[4];   // offset, gamma; [3].z low limit, [3].w middle limit
};

float3 zuGrade(float3 v, uint k)
{
    float4 p = param0[k];
    v = ((v / p.x) - p.y) / (1.0 - p.y);
    v = v * (1.0 - p.z) + p.z;
    v = v * p.w + param1[k].x;
    float3 s = sign(v);
    s += 1.0 - abs(s);   // 1 where v is 0
    return s * pow(abs(v), 1.0 / param1[k].y);
}

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    if ((zuPostEffectMask(int2(input.position.xy)) & ZU_EFFECT_GRADE) == 0)
        return float4(c.rgb, 1.0);
    float a = (c.r + c.g + c.b) / 3.0;
    float m = param1[3].w;
    float toMiddle = min(a / param1[3].z, 1.0);
    float toHigh = min(max(a - m, 0.0) / max(1.0 - m, 0.001), 1.0);
    float3 r = lerp(zuGrade(c.rgb, 0), zuGrade(c.rgb, 1), toMiddle);
    r = lerp(r, zuGrade(c.rgb, 2), toHigh);
    return float4(zuGrade(r, 3), c.a);
}
