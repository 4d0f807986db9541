// A bloom level's vertical Gaussian (see bloomblur_common.hlsli).
#include "bloomblur_common.hlsli"

float4 main(BloomIn input) : SV_Target0 { return zuBloomBlurAlong(input, float2(0.0, 1.0)); }
