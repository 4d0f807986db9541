// The source's channel 1 as grey where the draw's mask meets the pushed mask (see channel_view.hlsli).
#include "channel_view.hlsli"

float4 main(ViewIn input) : SV_Target0 { return zuChannelView(input, 1); }
