// Dizzy fade: both pictures sway in slow waves, most at the middle, as the earlier one darkens to black
// and the later one comes out of it.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 uv = swayed(input.uv, bump(effect));
  return finish(throughColor(uv, uv, effect, float3(0.0, 0.0, 0.0)));
}
