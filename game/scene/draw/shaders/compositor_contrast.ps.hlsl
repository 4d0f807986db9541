// Contrast: the contrast rises to its height at the middle (by power and weight) and falls again,
// while the earlier picture fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 color = crossfade(input.uv, effect);
  float gain = 1.0 + bump(effect) * power * 10.0 * weight;
  color.rgb = saturate((color.rgb - 0.5) * gain + 0.5);
  return finish(color);
}
