// Into the past: the earlier picture fades into the later one as the colours turn to sepia (all the
// way at weight 1, half way at 0.5).
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 color = crossfade(input.uv, effect);
  color.rgb = lerp(color.rgb, sepia(color.rgb), saturate(effect * weight));
  return finish(color);
}
