// Zoom out: the later picture comes from close up and settles back to its size, blurred by its speed,
// as it fades in over the earlier one.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float zoom = 1.0 + (1.0 - effect) * power * 2.0;
  float4 settling = zoomBlur(1, input.uv, zoom, bump(effect) * power * 0.1);
  return finish(lerp(picture(0, input.uv), settling, effect));
}
