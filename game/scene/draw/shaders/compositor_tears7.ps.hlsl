// Tear 7, a heat haze: fine horizontal waves run up the picture.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = saturate(progress) * power;
  float2 uv = input.uv;
  uv.x += sin(uv.y * 60.0 + time * 6.0) * 0.004 * amount;
  uv.y += sin(uv.x * 20.0 + time * 2.0) * 0.002 * amount;
  return copyAt(uv);
}
