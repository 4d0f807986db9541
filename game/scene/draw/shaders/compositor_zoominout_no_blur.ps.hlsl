// Sharp zoom in and out: the earlier picture grows towards the viewer up to the middle, where the later
// one takes over close up and settles back to its size.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float zoom = 1.0 + bump(effect) * power * 2.0;
  return finish(pictureWithin(effect < 0.5 ? 0 : 1, zoomed(input.uv, zoom)));
}
