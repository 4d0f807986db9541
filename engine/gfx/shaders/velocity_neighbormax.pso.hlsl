// The motion blur's neighbourhood maximum: each tile takes, of the 3 x 3 tiles around it (clamped to
// the tile image, whose viewport record 37 gives), the one of the longest velocity.
#include "motionblur_common.hlsli"

Texture2D txTileMax_Texture : register(t8);

float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target0
{
    float4 r = pe_g[kNeighborMaxRecord].param0;
    int2 size = int2(r.xy);
    int2 centre = int2(uv.zw * r.xy);
    float4 best = txTileMax_Texture.Load(int3(clamp(centre, int2(0, 0), size - 1), 0));
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 at = clamp(centre + int2(x, y), int2(0, 0), size - 1);
            best = zuLongerVelocity(best, txTileMax_Texture.Load(int3(at, 0)), r.z);
        }
    return best;
}
