// Looking right: the view turns right, the later picture coming in from the right edge and pushing
// the earlier one out to the left.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float s = smoothstep(0.0, 1.0, effect);
  float2 uv = input.uv;
  if (uv.x > 1.0 - s) return finish(picture(1, float2(uv.x - 1.0 + s, uv.y)));
  return finish(picture(0, float2(uv.x + s, uv.y)));
}
