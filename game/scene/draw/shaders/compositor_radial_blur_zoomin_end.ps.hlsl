// End of the radial-blur zoom in: the rush settles, the smear along the rays from the centre fading
// away by the end, while the earlier picture fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = (1.0 - saturate(effect)) * power;
  float zoom = 1.0 + amount;
  float spread = amount * 0.5;
  return finish(lerp(zoomBlur(0, input.uv, zoom, spread), zoomBlur(1, input.uv, zoom, spread), effect));
}
