// Tear 2, a film of water: the whole picture shimmers from the first frame, more as the tear comes on.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = (0.5 + 0.5 * saturate(progress)) * power;
  float2 uv = input.uv;
  uv += float2(sin(uv.y * 40.0 + time * 4.0), cos(uv.x * 30.0 + time * 3.0)) * 0.003 * amount;
  return copyAt(uv);
}
