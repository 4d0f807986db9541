// Up-and-down stretch: the earlier picture flattens to a line across the middle, then the later one
// grows out of it.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  bool later = effect >= 0.5;
  float height = max(abs(1.0 - 2.0 * effect), 1e-4);
  float2 uv = float2(input.uv.x, 0.5 + (input.uv.y - 0.5) / height);
  return finish(pictureWithin(later ? 1 : 0, uv));
}
