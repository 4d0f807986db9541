// Mosaic out: the pictures start in large square blocks that shrink away by the end, while the earlier
// fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(mosaicUv(input.uv, 1.0 - effect), effect));
}
