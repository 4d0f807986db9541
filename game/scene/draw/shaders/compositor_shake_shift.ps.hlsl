// Shake: both pictures jolt from side to side, loopCount shakes strongest at the middle, while the
// earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 uv = input.uv - float2(swing() * power * 0.1, 0.0);
  return finish(crossfadeWithin(uv, uv, effect));
}
