// Horizontal waves: the rows of both pictures sway sideways in loopCount waves down the screen,
// strongest at the middle, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float wave = sin(input.uv.y * 2.0 * kPi * loopCount + effect * 2.0 * kPi + time * 0.005);
  float2 uv = input.uv - float2(wave * bump(effect) * power * 0.1, 0.0);
  return finish(crossfadeWithin(uv, uv, effect));
}
