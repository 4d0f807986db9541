// What the deferred resolver's programs share: the G-buffer read at the pixel, the draw records,
// the world position from the stored depth, the material terms, the specular and diffuse response
// to one light, and the contact-shadow march of the local lights.
#ifndef ZU_DEFERRED_COMMON_HLSLI
#define ZU_DEFERRED_COMMON_HLSLI

#include "frame_constants.hlsli"
#include "gbuffer_read.hlsli"

SamplerState samPoint_Sampler : register(s0);
SamplerState samLinear_Sampler : register(s1);

struct DeferredIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;   // xy inside the used part of reserved targets, zw on the screen
};

static const uint ZU_GBUFFER_FLAG_LIT = 0x4;
static const uint ZU_MASK_SSAO = 0x800;

// What the G-buffer says of one pixel.
struct GSurface
{
    bool drawn;               // RT3 holds a draw
    zuDrawParameter record;   // its record: RT3 indexes the records (zero when nothing is drawn)
    uint flags;               // RT0's alpha as an integer
    float3 albedo;
    float3 N;
    float4 surface;           // RT2: occlusion, roughness, metallic, static shadow
    float depth;              // RT4: 0 at the near, 1 at the far distance
};

int2 zuGBufferPixel(DeferredIn input) { return int2(input.uv.zw * screenSize_g.xy); }

GSurface zuReadGBuffer(DeferredIn input)
{
    int2 p = zuGBufferPixel(input);
    GSurface s;
    float4 rt0 = txGBuffer0_Texture.Load(int3(p, 0));
    uint id = zuGBufferDrawId(p);
    s.drawn = zuGBufferHasDraw(id);
    s.record = zuDrawRecord(id);
    s.flags = zuGBufferFlagsAt(p);
    s.albedo = rt0.rgb;
    s.N = zuGBufferNormal(p);
    s.surface = zuGBufferSurface(p);
    s.depth = zuGBufferLinearDepth(p);
    return s;
}

uint zuLightBit(GSurface s) { return 1u << (s.record.param0.y & 31u); }

// View depth of the stored 0-1 depth.
float zuViewDepth(float stored) { return cameraParam_g.z + stored * (cameraParam_g.w - cameraParam_g.z); }

// A level-0 bilinear read with the coordinate clamped to the edge texels' centres: what the linear
// clamping sampler gives, taken texel by texel, so no filter footprint spreads across a neighbour
// whose coordinate jumps (another surface, the edge of a light's cone).
float4 zuBilinearClamp(Texture2D<float4> image, float2 uv)
{
    uint w, h;
    image.GetDimensions(w, h);
    float2 last = float2(w - 1, h - 1);
    float2 f = clamp(uv * float2(w, h) - 0.5, float2(0.0, 0.0), last);
    int2 i0 = int2(f);
    int2 i1 = min(i0 + 1, int2(last));
    float2 t = f - float2(i0);
    float4 top = lerp(image.Load(int3(i0.x, i0.y, 0)), image.Load(int3(i1.x, i0.y, 0)), t.x);
    float4 bottom = lerp(image.Load(int3(i0.x, i1.y, 0)), image.Load(int3(i1.x, i1.y, 0)), t.x);
    return lerp(top, bottom, t.y);
}

// The material terms of the lit surface; k blends the occlusion towards the albedo's colour.
struct Material
{
    float3 coloredOcclusion;
    float3 F0;
    float3 diffuseColor;
    float roughness;
    float alpha;
};

Material zuMaterial(GSurface s, float ao, float k)
{
    Material m;
    float metallic = s.surface.z;
    float3 ak = s.albedo * k;
    m.coloredOcclusion = ak + ao * (1.0 - ak);
    m.roughness = s.surface.y - qualitySwitch_g.y + 1.0;
    m.alpha = max(m.roughness * m.roughness, 0.001);
    m.F0 = lerp(float3(0.03, 0.03, 0.03), s.albedo, metallic) * qualitySwitch_g.y;
    m.diffuseColor = s.albedo * (1.0 - metallic) / ZU_PI;
    return m;
}

// Adds the response to light from direction L (towards the light) with radiance E.
void zuAddLight(Material m, float3 N, float3 V, float3 L, float3 E, inout float3 diffuse, inout float3 specular)
{
    float NL = saturate(dot(N, L));
    float NV = saturate(dot(N, V));
    float3 H = normalize(L + V);
    float NH = saturate(dot(N, H));
    float VH = saturate(dot(V, H));
    float a2 = m.alpha * m.alpha;
    float q = NH * NH * (a2 - 1.0) + 1.0;
    float D = a2 / (ZU_PI * q * q);
    float h = m.alpha * 0.5;
    float G = (NL / (NL * (1.0 - h) + h)) * (NV / (NV * (1.0 - h) + h));
    float3 F = m.F0 + (1.0 - m.F0) * pow(1.0 - VH, 5.0);
    specular += D * G * F / (4.0 * NL * NV + 0.0001) * NL * E;
    diffuse += m.diffuseColor * NL * E;
}

// The contact shadow of a local light at lightPos on the surface point P: 127 steps from the light
// towards P, each a 128th of the distance; a step inside the screen at least a pixel from the last
// one read compares the surface there. A surface nearer the eye by a 256th to a 64th of the distance
// ends the march: the light keeps max(|step - 64| - 56, 0) / 8. 1 when nothing is hit.
float zuContactShadow(float3 lightPos, float3 P)
{
    float3 delta = (P - lightPos) / 128.0;
    float dist = length(P - lightPos);
    float2 previous = float2(-1.0e6, -1.0e6);
    for (int i = 1; i < 128; ++i)
    {
        float3 Q = lightPos + delta * float(i);
        float4 clip = mul(float4(Q, 1.0), viewProjection_g);
        if (clip.w <= 0.0) continue;
        float2 uv = zuClipToUV(clip.xy / clip.w);
        if (uv.x < 0.0 || uv.y < 0.0 || uv.x >= 1.0 || uv.y >= 1.0) continue;
        float2 pixel = uv * screenSize_g.xy;
        if (distance(pixel, previous) < 1.0) continue;
        previous = pixel;
        float surface = zuViewDepth(zuGBufferLinearDepth(int2(pixel)));
        float marching = -mul(float4(Q, 1.0), view_g).z;
        float gap = marching - surface;
        if (gap >= dist / 256.0 && gap <= dist / 64.0)
            return max(abs(float(i) - 64.0) - 56.0, 0.0) / 8.0;
    }
    return 1.0;
}

#endif
