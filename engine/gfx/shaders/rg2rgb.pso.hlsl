// The source's red and green over a blue of 0 where the draw's mask meets the pushed mask (see
// channel_view.hlsli).
#include "channel_view.hlsli"

float4 main(ViewIn input) : SV_Target0 { return zuRedGreenView(input); }
