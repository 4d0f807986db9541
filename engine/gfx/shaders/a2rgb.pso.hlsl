// The source's channel 3 (alpha) as grey where the draw's mask meets the pushed mask (see
// channel_view.hlsli).
#include "channel_view.hlsli"

float4 main(ViewIn input) : SV_Target0 { return zuChannelView(input, 3); }
