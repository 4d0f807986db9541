// The colour correctors' block (b2) and their one correction step: the range's hue rotation, the
// brightest channel restored, then saturation about the luminance and brightness.
#ifndef ZU_COLORCORRECT_COMMON_HLSLI
#define ZU_COLORCORRECT_COMMON_HLSLI

cbuffer zuConstantBufferColorCorrect : register(b2)
{
    float4 huematrix[16];   // four matrices (low, middle, high, master), each four rows
    float4 param[4];        // x saturation, y brightness
    float4 ratio;           // x low limit, y middle limit
};

float4 zuCorrectColor(float4 x, uint k)
{
    float m = max(x.r, max(x.g, x.b));
    float4 h;
    h.r = dot(x, huematrix[4 * k + 0]);
    h.g = dot(x, huematrix[4 * k + 1]);
    h.b = dot(x, huematrix[4 * k + 2]);
    h.a = saturate(dot(x, huematrix[4 * k + 3]));
    h.rgb = saturate(h.rgb + (m - max(h.r, max(h.g, h.b))));
    float luminance = dot(h.rgb, float3(0.299, 0.587, 0.114));
    h = h + (h - luminance) * param[k].x;
    h.rgb = h.rgb + param[k].y;
    return h;
}

#endif
