// Negative rotating shake: both pictures rock about the centre, loopCount swings strongest at the
// middle, in their negatives while they shake, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 uv = turned(input.uv, swing() * power * 0.3);
  float4 color = crossfadeWithin(uv, uv, effect);
  color.rgb = negative(color.rgb, bump(effect) * 3.0);
  return finish(color);
}
