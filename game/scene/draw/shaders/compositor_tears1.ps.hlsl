// Tear 1, welling up: the picture wavers sideways and goes soft as the eyes fill.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = saturate(progress) * power;
  float2 uv = input.uv;
  uv.x += sin(uv.y * 30.0 + time * 3.0) * 0.004 * amount;
  return ringBlur(uv, 0.006 * amount);
}
