// Ripple: rings spread from the centre across both pictures, loopCount rings to a height, strongest
// at the middle, while the earlier fades into the later.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 scale = aspectScale(input.uv);
  float2 d = (input.uv - kCentre) * scale;
  float radius = length(d);
  float2 uv = input.uv;
  if (radius > 1e-5) {
    float wave = sin(radius * loopCount * 2.0 * kPi - effect * 4.0 * kPi - time * 0.005);
    uv += d / radius * wave * bump(effect) * power * 0.03 / scale;
  }
  return finish(crossfadeWithin(uv, uv, effect));
}
