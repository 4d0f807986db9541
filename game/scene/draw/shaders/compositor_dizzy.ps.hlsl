// Dizzy spell: both pictures sway in slow waves and the pattern darkens them, most at the middle,
// while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = bump(effect);
  float2 uv = swayed(input.uv, amount);
  float4 color = crossfade(uv, effect);
  color.rgb *= lerp(float3(1.0, 1.0, 1.0), patternTexel(input.uv).rgb, amount);
  return finish(color);
}
