// Mosaic in: the pictures break into square blocks that grow to their largest at the end, while the
// earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(mosaicUv(input.uv, effect), effect));
}
