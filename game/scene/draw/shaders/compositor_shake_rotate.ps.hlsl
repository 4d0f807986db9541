// Rotating shake: both pictures rock about the centre, loopCount swings strongest at the middle, while
// the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 uv = turned(input.uv, swing() * power * 0.3);
  return finish(crossfadeWithin(uv, uv, effect));
}
