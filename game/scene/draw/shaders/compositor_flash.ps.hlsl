// Flash: the screen flashes to the pattern's colours (white by default) at the middle, where the
// earlier picture switches to the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 color = picture(effect < 0.5 ? 0 : 1, input.uv);
  float flash = pow(saturate(bump(effect)), 2.0);
  color.rgb = lerp(color.rgb, patternTexel(input.uv).rgb, flash);
  return finish(color);
}
