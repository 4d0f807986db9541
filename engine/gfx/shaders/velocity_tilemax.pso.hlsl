// The motion blur's tile maximum: each tile texel takes, of the o x o block of velocity texels from
// uv x the map's viewport size (record 38; o cut to whole texels, the block clamped to the map), the
// longest velocity, encoded; no motion wins ties. z and w are 0 and 1.
#include "motionblur_common.hlsli"

Texture2D txVelocity_Texture : register(t8);

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float4 r = pe_g[kTileMaxRecord].param0;
    int2 size = int2(r.xy);
    int tile = int(r.z);
    int2 start = int2(uv.zw * r.xy);
    float4 best = float4(0.5, 0.5, 0.0, 1.0);
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
            int2 at = clamp(start + int2(x, y), int2(0, 0), size - 1);
            best = zuLongerVelocity(best, txVelocity_Texture.Load(int3(at, 0)), r.z);
        }
    return float4(best.xy, 0.0, 1.0);
}
