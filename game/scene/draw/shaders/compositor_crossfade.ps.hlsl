// Cross-fade: the earlier picture fades into the later one.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(input.uv, effect));
}
