// Shows what a tear's texture slots hold: red and blue from slot 1 (the target being drawn into),
// green from slot 0 (the copy), drawn opaque.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 target = later.Sample(laterSampler, input.uv);
  float4 copy = earlier.Sample(earlierSampler, input.uv);
  return float4(target.r, copy.g, target.b + target.a, 1.0);
}
