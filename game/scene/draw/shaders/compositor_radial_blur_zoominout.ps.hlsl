// Radial-blur zoom in and out: the earlier picture rushes towards the viewer, smeared along rays from
// the centre, up to the middle, where the later one takes over and settles.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = bump(effect) * power;
  return finish(zoomBlur(effect < 0.5 ? 0 : 1, input.uv, 1.0 + amount, amount * 0.5));
}
