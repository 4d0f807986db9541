// Out of the negative: the colours come back from the centre outwards, the earlier picture's negative
// fading into the later picture as it is by the end.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 scale = aspectScale(input.uv);
  float reach = 0.5 * length(scale);
  float back = wipe(length((input.uv - kCentre) * scale) / reach, effect);
  float4 color = crossfade(input.uv, effect);
  color.rgb = negative(color.rgb, 1.0 - back);
  return finish(color);
}
