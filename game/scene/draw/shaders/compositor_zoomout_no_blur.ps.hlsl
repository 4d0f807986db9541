// Sharp zoom out: the later picture comes from close up and settles back to its size as it fades in
// over the earlier one.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float zoom = 1.0 + (1.0 - effect) * power * 2.0;
  return finish(lerp(picture(0, input.uv), pictureWithin(1, zoomed(input.uv, zoom)), effect));
}
