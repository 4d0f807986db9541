// The colour of the pixel's draw: its word in the draw colours (t1, by the record number RT3 holds;
// red in bits 24-31, green 16-23, blue 8-15), black where nothing was drawn.
#include "view_common.hlsli"

ByteAddressBuffer draw_id_g : register(t0);
ByteAddressBuffer draw_color_g : register(t1);
Texture2D<uint> txGBuffer3_Texture : register(t3);

float4 main(ViewIn input) : SV_Target0
{
    uint stored = txGBuffer3_Texture.Load(int3(input.position.xy, 0));
    if (!zuGBufferHasDraw(stored))
        return float4(0.0, 0.0, 0.0, 1.0);
    uint word = draw_color_g.Load(stored * 4);
    return float4(float((word >> 24) & 0xFFu), float((word >> 16) & 0xFFu), float((word >> 8) & 0xFFu), 255.0) /
           255.0;
}
