// Sideways blur: both pictures smeared sideways, most at the middle, while the earlier fades into the
// later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 step = float2(bump(effect) * power * 0.02, 0.0);
  return finish(lerp(blurAlong(0, input.uv, step), blurAlong(1, input.uv, step), effect));
}
