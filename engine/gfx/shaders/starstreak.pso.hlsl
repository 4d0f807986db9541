// One pass of a glare streak: four taps along the step, o = stepSize x stride, the coordinate scaled
// by the used part of a reserve-size source in the first pass (texcoordSwitch 1; the glare buffers
// are used whole): out = sum over k of the image at saturate(uv + k o) x scale times colorCoeff[k].
#include "frame_constants.hlsli"

Texture2D txColor_Texture : register(t8);
SamplerState samLinear_Sampler : register(s1);

cbuffer zuConstantBufferGlare : register(b2)
{
    float4 colorCoeff[4];
    float2 stepSize;
    float stride;
    float texcoordSwitch;
};

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float2 o = stepSize * stride;
    float2 scale = texcoordSwitch != 0.0 ? screenSize_g.xy * screenReserveSize_g.zw : float2(1.0, 1.0);
    float4 sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += txColor_Texture.SampleLevel(samLinear_Sampler, saturate(uv.zw + k * o) * scale, 0.0) * colorCoeff[k];
    return sum;
}
