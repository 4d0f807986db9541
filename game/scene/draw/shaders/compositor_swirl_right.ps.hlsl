// Swirl to the right: both pictures twist clockwise about the centre, most at the middle and
// near the centre, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 d = (input.uv - kCentre) * aspectScale(input.uv);
  float reach = 0.5 * length(aspectScale(input.uv));
  float nearness = saturate(1.0 - length(d) / reach);
  float2 uv = turned(input.uv, -bump(effect) * power * 10.0 * nearness * nearness);
  return finish(crossfadeWithin(uv, uv, effect));
}
