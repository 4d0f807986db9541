// The reflection ray of each pixel marched in view space against the scene depth. Output: the
// hit's texture position (u, v, 0, 1), or (0, 0, 0, 0) for no hit, for an empty pixel, a
// colour-only object or an object without the reflection bit.
//
// The march starts with a step of 0.00008 along the ray and rescales every step to cover about
// eight pixels; where a sample first lies behind the surface it searches the last step in nine
// points. The search weighs its two bracketing scene points by w1 = |z' - Q'.z| and w2 = |Q.z - Y.z|
// (z' is positive and Q'.z negative, so w1 is twice the last scene depth, not a difference): kept
// as designed.
#include "ssr_common.hlsli"
#include "draw_parameters.hlsli"

Texture2D txGBuffer1_Texture : register(t1);
Texture2D txGBuffer2_Texture : register(t2);
Texture2D<uint> txGBuffer3_Texture : register(t3);

static const uint ZU_SSR_EFFECT_BIT = 0x1000;
static const float kRadicalInverse3[16] = { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 / 9.0, 4.0 / 9.0, 7.0 / 9.0, 2.0 / 9.0,
    5.0 / 9.0, 8.0 / 9.0, 1.0 / 27.0, 10.0 / 27.0, 19.0 / 27.0, 4.0 / 27.0, 13.0 / 27.0, 22.0 / 27.0, 7.0 / 27.0 };

struct zuMarch
{
    float3 lastScene;     // Q'
    float lastDepth;      // z'
};

// Searches the step from `from` of length d along `dir` in nine points; true with the hit's texture
// position in `hit`.
bool zuFineSearch(float3 from, float3 dir, float d, zuMarch state, uint flag, out float2 hit)
{
    hit = float2(0.0, 0.0);
    float2 lastClip = float2(0.0, 0.0);
    uint f = flag;
    float3 qPrev = state.lastScene;
    float zPrev = state.lastDepth;
    for (uint i = 0; i <= 8; ++i)
    {
        const float3 y = from + dir * (float(i) * d / 8.0);
        const float2 c = zuClipPosition(y);
        if (zuOutside(y, c))
            return false;
        if (i == 0 || zuPixelDistance(c, lastClip) > 1.0)
        {
            const float zs = zuSceneDepthAt(zuTexturePositionOfClip(c));
            const float3 q = zuViewPoint(zuPixelCentre(zuScreenPositionOfClip(c)), zs);
            if (zs < abs(y.z) && i > 0)
            {
                if (f == 0 && (abs(zs + qPrev.z) < d || abs(y.z) - zs < 1.25 * d))
                {
                    const float w1 = abs(zPrev - qPrev.z), w2 = abs(q.z - y.z);
                    const float3 h = (q * w1 + qPrev * w2) / (w1 + w2);
                    hit = zuTexturePositionOfClip(zuClipPosition(h));
                    return true;
                }
                f = 1;
            }
            else
            {
                if (i > 0)
                    f = 0;
                qPrev = q;
                zPrev = zs;
            }
            lastClip = c;
        }
    }
    return false;
}

float4 main(SSRIn input) : SV_Target0
{
    const float2 uv = input.uv.xy, s = input.uv.zw;
    uint w3, h3;
    txGBuffer3_Texture.GetDimensions(w3, h3);
    const int2 texel = int2(trunc(uv * float2(w3, h3)));
    const uint id = txGBuffer3_Texture.Load(int3(texel, 0));
    if (id == 0)
        return float4(0.0, 0.0, 0.0, 0.0);
    const zuDrawParameter record = drawParam_g[id];
    if (record.param0.x == ZU_DRAW_KIND_COLOR_ONLY || (record.param0.z & ZU_SSR_EFFECT_BIT) == 0)
        return float4(0.0, 0.0, 0.0, 0.0);

    const float3 n = zuToView(zuGBufferNormalVector(txGBuffer1_Texture.Load(int3(texel, 0))));
    const float z0 = zuSceneDepthAt(uv);
    const float3 p = zuViewPoint(zuPixelCentre(s), z0);
    const float3 v = normalize(-p);
    const float3 incident = -v;
    const float3 r = incident - 2.0 * dot(incident, n) * n;

    const uint2 pixel = uint2(trunc(s * screenSize_g.xy));
    const uint j = ((pixel.x & 3u) + deciamals_g.y + 4u * (pixel.y & 3u)) & 15u;
    const float e1 = float(j) / 16.0, e2 = kRadicalInverse3[j];

    const float rough = min(txGBuffer2_Texture.Load(int3(texel, 0)).g, 0.3);
    const float alpha = rough * rough;
    const float xi = 0.4 * e2;
    const float cos2 = (1.0 - xi) / (1.0 + (alpha * alpha - 1.0) * xi);
    const float cosTheta = sqrt(cos2), sinTheta = sqrt(max(1.0 - cos2, 0.0));
    const float phi = 2.5132737 * e1;
    const float3 up = abs(r.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
    const float3 t = normalize(cross(up, r));
    const float3 b = cross(r, t);
    float3 dir = t * sinTheta * cos(phi) + b * sinTheta * sin(phi) + r * cosTheta;
    const float nd = dot(n, dir);
    if (nd < 0.0)
        dir = dir - 2.0 * nd * n;
    else if (nd == 0.0)
        return float4(0.0, 0.0, 0.0, 0.0);
    dir = normalize(dir);

    const float3 stepBase = 0.00008 * dir;
    float m = 1.0;
    float3 x = p, xPrev = p;
    float2 cPrev = zuClipPosition(p);
    uint behind = 0;
    zuMarch state;
    state.lastScene = p;
    state.lastDepth = 0.0;
    float2 hit;
    for (uint i = 0; i < 128; ++i)
    {
        x = x + m * stepBase;
        const float3 fromStart = x - p;
        if (dot(fromStart, fromStart) >= 9999997952.0)
            return float4(0.0, 0.0, 0.0, 0.0);
        const float2 c = zuClipPosition(x);
        if (zuOutside(x, c))
        {
            if (zuFineSearch(xPrev, dir, length(x - xPrev), state, behind, hit))
                return float4(hit, 0.0, 1.0);
            return float4(0.0, 0.0, 0.0, 0.0);
        }
        const float n = zuPixelDistance(c, cPrev);
        if (n > 1.0)
        {
            const float zs = zuSceneDepthAt(zuTexturePositionOfClip(c));
            if (zs < abs(x.z))
            {
                if (behind == 0 && zuFineSearch(xPrev, dir, length(x - xPrev), state, 0, hit))
                    return float4(hit, 0.0, 1.0);
                behind = 1;
            }
            else
            {
                state.lastScene = zuViewPoint(zuPixelCentre(zuScreenPositionOfClip(c)), zs);
                state.lastDepth = zs;
                behind = 0;
            }
        }
        m = m * 8.0 / n;
        xPrev = x;
        cPrev = c;
    }
    return float4(0.0, 0.0, 0.0, 0.0);
}
