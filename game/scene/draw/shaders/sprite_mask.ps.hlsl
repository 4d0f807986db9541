// Masked sprites: the plain sprite with its alpha times the mask texture's alpha, the mask sampled at
// the image's coordinate moved by the mask offset.
#include "sprite_common.hlsli"

float4 main(SpritePixel input) : SV_Target {
  float4 color = finish(imageTexel(input.uv), input.color);
  color.a *= mask.Sample(maskSampler, input.uv + maskOffset).a;
  return color;
}
