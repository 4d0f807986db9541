// Pattern fade: the picture (t0, the copy of the target) shows by the fade's value (progress) over
// the pattern image (t1): at 0 only the pattern, at 1 only the picture. With a power above 0 the
// pattern's dark parts show the picture first, the bright ones last, over a soft edge that narrows as
// the power grows.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float4 picture = earlier.Sample(earlierSampler, input.uv);
  float4 cover = later.Sample(laterSampler, input.uv);
  float shown = saturate(progress * (1.0 + power) - power * luminance(cover.rgb));
  return lerp(cover, picture, shown);
}
