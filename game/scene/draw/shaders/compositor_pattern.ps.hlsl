// Pattern wipe: each pixel changes from the earlier to the later picture when the effect passes the
// pattern's brightness there (dark parts first), behind a soft edge.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(crossfade(input.uv, wipe(luminance(patternTexel(input.uv).rgb), effect)));
}
