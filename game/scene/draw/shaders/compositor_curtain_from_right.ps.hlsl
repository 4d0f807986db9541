// Curtain from the right: the later picture is uncovered from the right edge behind a soft edge.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(input.uv, wipe(1.0 - input.uv.x, effect)));
}
