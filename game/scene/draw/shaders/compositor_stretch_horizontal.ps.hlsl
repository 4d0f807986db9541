// Sideways stretch: the earlier picture narrows to a line down the middle, then the later one widens
// out of it.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  bool later = effect >= 0.5;
  float width = max(abs(1.0 - 2.0 * effect), 1e-4);
  float2 uv = float2(0.5 + (input.uv.x - 0.5) / width, input.uv.y);
  return finish(pictureWithin(later ? 1 : 0, uv));
}
