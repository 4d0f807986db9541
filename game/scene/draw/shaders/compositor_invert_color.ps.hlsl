// Negative: the picture turns to its negative by the middle and back, the earlier one switching to
// the later at the middle.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 color = picture(effect < 0.5 ? 0 : 1, input.uv);
  color.rgb = negative(color.rgb, bump(effect));
  return finish(color);
}
