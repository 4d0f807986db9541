// Switching off: the earlier picture flattens, widening and brightening, into a line across the middle
// that is gone by the end.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float height = max(1.0 - saturate(effect), 1e-4);
  float width = 1.0 + effect;
  float2 uv = float2(0.5 + (input.uv.x - 0.5) / width, 0.5 + (input.uv.y - 0.5) / height);
  float4 color = pictureWithin(0, uv);
  color.rgb = saturate(color.rgb + effect * 0.5);
  return finish(inside(uv) ? color : kOutside);
}
