// Blurred dizzy spell: both pictures sway in slow waves and blur, most at the middle, while the earlier
// fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = bump(effect);
  float2 uv = swayed(input.uv, amount);
  float2 step = amount * power * 0.01 * float2(1.0, aspectScale(input.uv).x);
  return finish(lerp(blurAlong(0, uv, step), blurAlong(1, uv, step), effect));
}
