// Sprites: the image (a movie frame opaque) times the vertex colour and the multiplied colour, plus
// the added colour, the colour times the level and the scene's lighting; opaque drawers write alpha 1.
#include "sprite_common.hlsli"

float4 main(SpritePixel input) : SV_Target {
  return finish(imageTexel(input.uv), input.color);
}
