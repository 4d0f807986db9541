// Looking up: the view turns up, the later picture coming in from the top edge and pushing the
// earlier one out at the bottom.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float s = smoothstep(0.0, 1.0, effect);
  float2 uv = input.uv;
  if (uv.y < s) return finish(picture(1, float2(uv.x, uv.y + 1.0 - s)));
  return finish(picture(0, float2(uv.x, uv.y - s)));
}
