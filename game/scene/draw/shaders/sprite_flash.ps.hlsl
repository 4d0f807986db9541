// Flash: plain white times the multiplied colour and the lighting, whatever the textures hold (the
// flash effect's pulse is the multiplied alpha, added over the scene).
#include "sprite_common.hlsli"

float4 main(SpritePixel input) : SV_Target {
  float4 color = input.color * mulColor;
  color.rgb *= lighting();
  return color;
}
