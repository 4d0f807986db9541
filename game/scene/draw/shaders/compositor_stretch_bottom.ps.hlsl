// Stretch to the bottom: the later picture stretches down from the top edge, squeezing the earlier one
// into the bottom.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float s = smoothstep(0.0, 1.0, effect);
  float2 uv = input.uv;
  if (uv.y < s) return finish(picture(1, float2(uv.x, uv.y / s)));
  return finish(picture(0, float2(uv.x, (uv.y - s) / (1.0 - s))));
}
