// Tear 5, through a pattern: the pattern, slowly sliding down, bends the picture by its red and green
// (0.5 leaves it in place), more as the tear comes on.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 offset = patternTexel(frac(input.uv + float2(0.0, -time * 0.05))).rg - 0.5;
  return copyAt(input.uv + offset * 0.05 * power * saturate(progress));
}
