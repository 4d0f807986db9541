// Radial-blur zoom in: both pictures rush towards the viewer, smeared along rays from the centre, most
// at the middle, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = bump(effect) * power;
  float zoom = 1.0 + amount;
  float spread = amount * 0.5;
  return finish(lerp(zoomBlur(0, input.uv, zoom, spread), zoomBlur(1, input.uv, zoom, spread), effect));
}
