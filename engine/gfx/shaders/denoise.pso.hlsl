// Denoise: a pixel brighter (by its largest channel) than each of its eight neighbours by more than
// the limit becomes the mean of the neighbours; any other pixel is kept. Neighbours to the right and
// below are read no further than the last used texel.
#include "frame_constants.hlsli"
#include "posteffect_source.hlsli"

cbuffer zuConstantBufferDenoise : register(b2)
{
    float4 limit;   // x the limit
};

float zuBrightness(float4 c) { return max(c.r, max(c.g, c.b)); }

float4 main(PostEffectIn input) : SV_Target0
{
    float2 t = screenReserveSize_g.zw;
    float2 last = screenSize_g.xy * t - t;
    float4 c = txColor_Texture.Sample(samPoint_Sampler, input.uv.xy);
    float bright = zuBrightness(c);
    float4 sum = 0.0;
    bool firefly = true;
    [unroll] for (int y = -1; y <= 1; ++y)
    {
        [unroll] for (int x = -1; x <= 1; ++x)
        {
            if (x == 0 && y == 0)
                continue;
            float2 uv = input.uv.xy + float2(x, y) * t;
            if (x > 0) uv.x = min(uv.x, last.x);
            if (y > 0) uv.y = min(uv.y, last.y);
            float4 n = txColor_Texture.Sample(samPoint_Sampler, uv);
            sum += n;
            firefly = firefly && (bright - zuBrightness(n) > limit.x);
        }
    }
    return firefly ? sum * 0.125 : c;
}
