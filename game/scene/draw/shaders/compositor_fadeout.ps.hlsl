// Fade out: the earlier picture darkens to black by the middle and the later one comes out of it.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(throughColor(input.uv, input.uv, effect, float3(0.0, 0.0, 0.0)));
}
