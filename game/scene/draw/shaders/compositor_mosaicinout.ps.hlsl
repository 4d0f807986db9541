// Mosaic in and out: the earlier picture breaks into square blocks that are largest at the middle,
// where the later one takes over and comes out of them.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(picture(effect < 0.5 ? 0 : 1, mosaicUv(input.uv, bump(effect))));
}
