// Battered: the pictures are struck loopCount times, each blow jolting them aside and reddening the
// edges, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float blows = effect * max(loopCount, 1);
  float sinceBlow = frac(blows);
  float strength = (1.0 - sinceBlow) * (1.0 - sinceBlow) * bump(effect);
  float direction = floor(blows) * 2.3999632;
  float2 uv = input.uv - float2(cos(direction), sin(direction)) * strength * power * 0.1;
  float4 color = crossfadeWithin(uv, uv, effect);
  float edge = saturate(length((input.uv - kCentre) * 2.0) - 0.5) * strength;
  color.rgb = lerp(color.rgb, float3(0.6, 0.0, 0.0), saturate(edge * 1.6));
  return finish(color);
}
