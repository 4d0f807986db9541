// Tear 6, blurred at the edges: the picture goes soft from its edges inwards, as if seen through
// tears at the corners of the eyes; the clear middle shrinks as the tear comes on.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 d = (input.uv - kCentre) * aspectScale(input.uv);
  float edge = saturate((length(d) - (1.0 - saturate(progress)) * 0.6) * 2.5);
  float2 uv = input.uv + float2(sin(input.uv.y * 20.0 + time * 2.0), 0.0) * 0.003 * edge * power;
  return ringBlur(uv, 0.012 * edge * power);
}
