// Gunfire: each vertex, already in view space, times the pass's projection into clip space, its
// colour and texture coordinate passed on.
#include "shooting_common.hlsli"

struct ShootingVertex {
  float4 position : LOCATION0;
  float4 color : LOCATION1;
  float2 uv : LOCATION2;
};

ShootingPixel main(ShootingVertex input) {
  ShootingPixel output;
  output.position = mul(input.position, projection);
  output.color = input.color;
  output.uv = input.uv;
  return output;
}
