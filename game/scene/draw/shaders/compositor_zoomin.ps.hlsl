// Zoom in: the earlier picture grows towards the viewer, blurred by its speed, as it fades into the
// later one.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float zoom = 1.0 + effect * power * 2.0;
  float4 grown = zoomBlur(0, input.uv, zoom, bump(effect) * power * 0.1);
  return finish(lerp(grown, picture(1, input.uv), effect));
}
