// Tear 10, double vision: the picture parts into two swaying copies side by side, laid over each other.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = saturate(progress) * power;
  float shift = (0.6 + 0.4 * sin(time * 2.0)) * 0.02 * amount;
  float2 wave = float2(0.0, sin(input.uv.x * 12.0 + time * 3.0) * 0.003 * amount);
  float4 left = copyAt(input.uv + float2(-shift, 0.0) + wave);
  float4 right = copyAt(input.uv + float2(shift, 0.0) - wave);
  return (left + right) * 0.5;
}
