// The geometry-aware reconstruction shared by the anti-aliasing program and its edge view. Around a
// pixel, four geometry samples (the pixel and its right, lower and lower-right neighbours) each weigh
// their eight neighbours by how alike the surfaces are:
//   w = exp(-s * max(1 - dot(n_i, n_j), |d_i - d_j| * k)),  the sample itself 1,
// normalised over the nine. The pixel's colour is rebuilt from its 3 x 3 colours with each sample's
// weights, and the four rebuilds are averaged; `weights[r]` is the share of colour r in that average
// (r = 3 (dy + 1) + dx + 1 for the offset (dx, dy); 4 is the pixel itself).
#ifndef ZU_SRAA_COMMON_HLSLI
#define ZU_SRAA_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"
#include "shader_common.hlsli"

Texture2D src_Texture : register(t8);
Texture2D txGBuffer1_Texture : register(t1);
Texture2D<float> txGBuffer4_Texture : register(t4);

struct PixelIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

// The last pixel of the used area of the reserved-size targets.
int2 zuSraaLastPixel() { return int2(screenSize_g.xy) - 1; }

// A stored normal; a pixel nothing covers holds 0 and keeps it (every surface is unlike it).
float3 zuSraaNormal(int2 p)
{
    const float3 v = zuGBufferNormalVector(txGBuffer1_Texture.Load(int3(p, 0)));
    const float len2 = dot(v, v);
    return len2 > 0.0 ? v * rsqrt(len2) : float3(0.0, 0.0, 0.0);
}

void zuSraaWeights(int2 pixel, float s, float k, out float weights[9])
{
    const int2 last = zuSraaLastPixel();
    float3 n[16];
    float d[16];
    [unroll] for (int y = 0; y < 4; ++y)
        [unroll] for (int x = 0; x < 4; ++x)
        {
            const int2 p = clamp(pixel + int2(x - 1, y - 1), int2(0, 0), last);
            n[y * 4 + x] = zuSraaNormal(p);
            d[y * 4 + x] = txGBuffer4_Texture.Load(int3(p, 0)).x;
        }
    [unroll] for (int r = 0; r < 9; ++r) weights[r] = 0.0;
    [unroll] for (int i = 0; i < 4; ++i)
    {
        const int ox = i & 1, oy = i >> 1;
        const int centre = (oy + 1) * 4 + ox + 1;
        float w[9];
        float sum = 0.0;
        [unroll] for (int r = 0; r < 9; ++r)
        {
            const int j = (oy + r / 3) * 4 + ox + r % 3;
            w[r] = r == 4 ? 1.0
                          : exp(-s * max(1.0 - dot(n[centre], n[j]), abs(d[centre] - d[j]) * k));
            sum += w[r];
        }
        const float share = 0.25 / sum;
        [unroll] for (int r = 0; r < 9; ++r) weights[r] += w[r] * share;
    }
}

#endif
