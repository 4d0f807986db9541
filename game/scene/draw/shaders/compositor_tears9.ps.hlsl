// Tear 9, swimming in light: the picture blurs and brightens as the tear comes on.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float amount = saturate(progress);
  float2 uv = input.uv + float2(sin(time * 1.5), cos(time * 1.1)) * 0.002 * amount * power;
  float4 soft = (ringBlur(uv, 0.004 * power * amount) + ringBlur(uv, 0.01 * power * amount)) * 0.5;
  float4 sharp = copyAt(input.uv);
  float4 color = lerp(sharp, soft, amount);
  color.rgb = saturate(color.rgb * (1.0 + 0.2 * amount));
  return color;
}
