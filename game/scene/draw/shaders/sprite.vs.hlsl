// Sprites: each vertex times the drawer's matrix (row vector on the left) into clip space, its
// colour and texture coordinate passed on.
#include "sprite_common.hlsli"

struct SpriteVertex {
  float4 position : LOCATION0;
  float4 color : LOCATION1;
  float2 uv : LOCATION2;
};

SpritePixel main(SpriteVertex input) {
  SpritePixel output;
  output.position = mul(input.position, transform);
  output.color = input.color;
  output.uv = input.uv;
  return output;
}
