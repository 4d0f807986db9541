// The HSL fog: blends the pixel turned in hue (keeping its largest channel), changed in saturation
// about its luminance and in brightness, over the pixels that take fog.
#include "fog_common.hlsli"

float4 main(PostEffectIn input) : SV_Target0
{
    float4 c = zuPostEffectSource(input);
    float3 h = float3(dot(c, huematrix_g[0]), dot(c, huematrix_g[1]), dot(c, huematrix_g[2]));
    h += max(c.r, max(c.g, c.b)) - max(h.r, max(h.g, h.b));
    float luminance = 0.299 * h.r + 0.587 * h.g + 0.114 * h.b;
    h += (h - luminance) * param1_g.y;
    h += param1_g.z;
    return zuApplyFog(input, c, h);
}
