// Wave flash: the copy of the scene brightened or darkened by the multiplied alpha (the wave's swing),
// plus the pulse colour (the added colour, weighted by its alpha), drawn opaque.
#include "sprite_common.hlsli"

float4 main(SpritePixel input) : SV_Target {
  float3 scene = image.Sample(imageSampler, input.uv).rgb;
  float3 color = scene * mulColor.a + addColor.rgb * addColor.a;
  return float4(saturate(color * lighting()), 1.0);
}
