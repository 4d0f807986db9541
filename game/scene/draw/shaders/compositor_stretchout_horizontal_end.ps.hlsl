// Switching on: the later picture grows out of a bright line across the middle, narrowing and
// darkening to its own size and colours by the end.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float height = max(saturate(effect), 1e-4);
  float width = 2.0 - effect;
  float2 uv = float2(0.5 + (input.uv.x - 0.5) / width, 0.5 + (input.uv.y - 0.5) / height);
  float4 color = pictureWithin(1, uv);
  color.rgb = saturate(color.rgb + (1.0 - effect) * 0.5);
  return finish(inside(uv) ? color : kOutside);
}
