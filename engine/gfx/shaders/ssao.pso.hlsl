// Screen-space ambient occlusion into "SSAO Target" (one channel, 1 open). For a lit pixel (flag 0x4
// or 0x10, not colour-only 0x2) the 64 kernel vectors, turned per pixel, are scaled by the radius and
// their length factors around the pixel's view-space position; each on the normal's side is projected
// and compared with the scene's depth there. A vector counts while the scene lies less than three
// radii in front of its point, and is open where the scene lies at or behind it. The result is the
// open share raised to the power (1 with nothing counted). Record 27 of the post-effect block: param1
// x the radius, y the power, z three radii.
#include "frame_constants.hlsli"
#include "posteffect_common.hlsli"

Texture2D txGBuffer0_Texture : register(t0);
Texture2D txGBuffer1_Texture : register(t1);
Texture2D<float> txGBuffer4_Texture : register(t4);
SamplerState samDepth_Sampler : register(s3);

cbuffer SSAOKernel : register(b3)
{
    float4 kernel_g[64];   // xyz the unit vector, w its length factor
};

static const uint kSSAORecord = 27;

// fract(sin(x) x 43758.5469). One unit in the last place of sin(x) moves the result by about 0.003,
// and the sine of an argument near 5000 is a few hundred units off on some GPUs: x is first brought
// within [-pi, pi] by whole turns in exact steps (2 pi split into parts whose products with the turn
// count are exact), so the result hangs only on the sine of a small angle.
float zuSSAOHash(float x)
{
    precise float k = round(x * 0.159154937);
    precise float r = ((x - k * 6.28125) - k * 0.00193548203) - k * -1.74845553e-07;
    return frac(sin(r) * 43758.5469);
}

float main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    const int2 pixel = int2(position.xy);
    const uint flags = zuGBufferFlags(txGBuffer0_Texture.Load(int3(pixel, 0)).a);
    if ((flags & 0x2) != 0 || (flags & 0x14) == 0)
        return 1.0;

    const float4 values = pe_g[kSSAORecord].param1;
    const float radius = values.x, power = values.y, range = values.z;
    const float nearZ = cameraParam_g.z, farZ = cameraParam_g.w;
    const float z = nearZ + txGBuffer4_Texture.Load(int3(pixel, 0)) * (farZ - nearZ);
    // The pixel centre's screen position, 0 to 1 from the top left.
    precise const float2 screen = position.xy * screenSize_g.zw;
    const float3 P = float3((2.0 * screen.x - 1.0) * z * cameraParamPreCalc_g.y * cameraParam_g.y,
                            (1.0 - 2.0 * screen.y) * z * cameraParamPreCalc_g.y, -z);
    const float3 N = normalize(mul(float4(zuGBufferNormalVector(txGBuffer1_Texture.Load(int3(pixel, 0))), 0.0), view_g).xyz);
    const float2 used = screenSize_g.xy * screenReserveSize_g.zw;

    // The turn: both components take + sin (kept as it is; not a rotation).
    precise const float seed = screen.x * 12.9898 + screen.y * 78.233 + 5000.0;
    const float theta = 2.0 * ZU_PI * zuSSAOHash(seed);
    const float c = cos(theta), s = sin(theta);

    uint open = 0, valid = 0;
    for (uint i = 0; i < 64; ++i) {
        const float4 k = kernel_g[i];
        const float3 turned = float3(k.x * c + k.y * s, k.y * c + k.x * s, k.z);
        if (dot(N, turned) < 0.0)
            continue;
        const float3 S = P + turned * radius * k.w;
        const float4 projected = mul(float4(S, 1.0), projection_g);   // x, y and w are read
        const float2 t = 0.5 * projected.xy / projected.w + 0.5;
        if (t.x < 0.00001 || t.x > 0.99999 || t.y < 0.00001 || t.y > 0.99999)
            continue;
        const float stored = txGBuffer4_Texture.SampleLevel(samDepth_Sampler, float2(t.x, 1.0 - t.y) * used, 0.0);
        const float Z = -(nearZ + stored * (farZ - nearZ));
        const float D = Z - S.z;
        if (D <= range) {
            ++valid;
            if (D <= 0.0)
                ++open;
        }
    }
    if (valid == 0)
        return 1.0;
    return min(pow(float(open) / float(valid), power), 1.0);
}
