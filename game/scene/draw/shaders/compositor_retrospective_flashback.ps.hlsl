// Flashback: a white flash at the middle carries the earlier picture into the later one in sepia (all
// the way at weight 1, half way at 0.5).
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  bool later = effect >= 0.5;
  float4 color = picture(later ? 1 : 0, input.uv);
  if (later) color.rgb = lerp(color.rgb, sepia(color.rgb), saturate(weight));
  float flash = pow(saturate(bump(effect)), 3.0);
  color.rgb = lerp(color.rgb, float3(1.0, 1.0, 1.0), flash);
  return finish(color);
}
