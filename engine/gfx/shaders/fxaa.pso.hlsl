// Anti-aliasing on the colour alone. The four diagonal neighbours (around a point an eighth of a
// pixel up and left of the centre) give the edge's direction from their lumas; two blurs along it,
// a narrow one (A, two taps) and a wide one (B, A with two further taps), and B is kept unless its
// luma leaves the range of the pixel and its neighbours. Every coordinate stays inside the used
// part of the reserved-size source; all four channels are filtered alike.
#include "frame_constants.hlsli"

Texture2D src_Texture : register(t8);
SamplerState samBilinear_Sampler : register(s4);

struct PixelIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy in the reserved-size target, zw on the screen
};

static const float3 kLuma = float3(0.299, 0.587, 0.114);

float luma(float4 c) { return dot(c.rgb, kLuma); }

// The used part of the target ends one texel before screen size / reserved size.
float2 usedLimit() { return screenSize_g.xy * screenReserveSize_g.zw - screenReserveSize_g.zw; }

// Bilinear through the state set's plain linear sampler (the full-screen set's linear slot filters
// anisotropically, which spreads wider than the steps above assume).
float4 fetch(float2 tex) { return src_Texture.SampleLevel(samBilinear_Sampler, min(tex, usedLimit()), 0.0); }

// A point given on the screen (0 to 1), kept on it, then in the target.
float4 fetchScreen(float2 screen) { return fetch(saturate(screen) * screenSize_g.xy * screenReserveSize_g.zw); }

float4 main(PixelIn input) : SV_Target0
{
    const float2 t = screenReserveSize_g.zw;
    const float2 corner = input.uv.xy - t * 0.125;
    const float4 m = src_Texture.Load(int3(input.position.xy, 0));
    const float nw = luma(fetch(corner + float2(-t.x, -t.y)));
    const float ne = luma(fetch(corner + float2(t.x, -t.y)));
    const float sw = luma(fetch(corner + float2(-t.x, t.y)));
    const float se = luma(fetch(corner + float2(t.x, t.y)));
    const float lm = luma(m);
    const float lumaMin = min(lm, min(min(nw, ne), min(sw, se)));
    const float lumaMax = max(lm, max(max(nw, ne), max(sw, se)));

    float2 dir = float2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    const float reduce = max((nw + ne + sw + se) * 0.03125, 0.0078125);
    const float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, -8.0, 8.0) * screenSize_g.zw;

    const float2 screen = input.uv.zw;
    const float4 a = 0.5 * (fetchScreen(screen + dir * (-1.0 / 6.0)) + fetchScreen(screen + dir * (1.0 / 6.0)));
    const float4 b = 0.5 * a + 0.25 * (fetchScreen(screen - dir * 0.5) + fetchScreen(screen + dir * 0.5));
    const float lb = luma(b);
    return (lb < lumaMin || lb > lumaMax) ? a : b;
}
