// Curtain from the left: the later picture is uncovered from the left edge behind a soft edge.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(input.uv, wipe(input.uv.x, effect)));
}
