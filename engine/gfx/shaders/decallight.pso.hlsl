// A decal light over the G-buffer. A surface point inside the decal's volume (decal_volume.hlsli), on
// an object whose light layer the culling mask holds, takes the decal's textures at the point's place
// across the volume:
//   texture 0 (t8)  albedo in rgb and coverage in a, times colour 0, into RT0's rgb;
//   texture 1 (t9)  a normal in the decal's own frame (x along X, y along Z, z against the projection;
//                   0.5-biased), blended by colour 1's alpha, into RT1's xyz;
//   texture 2 (t10) roughness in r and metallic in g, times colour 2's red, blended by colour 2's
//                   alpha, into RT2's green and blue;
//   texture 3 (t11) a mask in r, times colour 3's red, over all three.
// A missing texture (white in its slot) leaves its target as it was. The surface's facing is read
// from the copy of the normal target, t12, while RT1 is written. The targets blend by the outputs'
// alpha; their write masks keep RT0's flags, RT1's fourth value and RT2's occlusion and static shadow.
#include "frame_constants.hlsli"
#include "draw_parameters.hlsli"
#include "decal_volume.hlsli"

cbuffer zuDecalLightBlock : register(b7)   // pushed, 96 bytes
{
    float3 position;
    uint cullingMask;
    float3 xAxis;          // the X axis x end width / 2
    float widthRatio;      // start width / end width
    float3 zAxis;          // the Z axis x end height / 2
    float heightRatio;
    float3 projection;     // the Y axis x -(end depth)
    float inverseDepth;    // 1 / the projection's length
    float4 uvOffsetScale;  // offset xy, scale zw
    uint color0;           // red, green, blue, alpha bytes from the lowest
    uint color1;
    uint textureBits;      // byte 0: textures 0-3 present; byte 1 colour 2's red, 2 colour 3's red, 3 colour 2's alpha
    float thickness;
};

Texture2D<uint> txGBuffer3_Texture : register(t3);
Texture2D<float> txGBuffer4_Texture : register(t4);
Texture2D txDecal0_Texture : register(t8);
Texture2D txDecal1_Texture : register(t9);
Texture2D txDecal2_Texture : register(t10);
Texture2D txDecal3_Texture : register(t11);
Texture2D txNormalCopy_Texture : register(t12);
SamplerState samPoint_Sampler : register(s0);
SamplerState samLinear_Sampler : register(s1);

struct DecalIn
{
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};

struct DecalOut
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
    float4 surface : SV_Target2;
};

DecalOut main(DecalIn input)
{
    int2 pixel = int2(input.position.xy);
    uint id = txGBuffer3_Texture.Load(int3(pixel, 0));
    if (!zuGBufferHasDraw(id)) discard;
    zuDrawParameter record = zuDrawRecord(id);
    if (((cullingMask >> (record.param0.y & 31u)) & 1u) == 0) discard;

    float2 screenUV = input.position.xy * screenSize_g.zw;
    float3 P = zuWorldPositionFromLinearDepth(screenUV, txGBuffer4_Texture.Load(int3(pixel, 0)));
    zuDecalVolume v = {position, xAxis, widthRatio, zAxis, heightRatio, projection, inverseDepth, uvOffsetScale, thickness};
    float t;
    float2 uv;
    if (!zuDecalPlace(v, P, t, uv)) discard;

    float3 original = zuDecodeGBufferNormal(txNormalCopy_Texture.Load(int3(pixel, 0)));
    zuDecalTexels d = zuTakeDecal(v, t, uv, original, color0, color1, textureBits, txDecal0_Texture, txDecal1_Texture,
                                  txDecal2_Texture, txDecal3_Texture, samLinear_Sampler);
    DecalOut o;
    o.albedo = d.albedo;
    o.normal = float4(zuEncodeGBufferNormal(d.normal).xyz, d.normalWeight);
    o.surface = float4(0.0, d.surface, d.surfaceWeight);
    return o;
}
