// Luminance threshold: what of the image is brighter than the threshold, faded in from the threshold
// to full white (the glow's source); darker parts black, drawn opaque.
#include "sprite_common.hlsli"

float4 main(SpritePixel input) : SV_Target {
  float3 color = image.Sample(imageSampler, input.uv).rgb;
  float luminance = dot(color, float3(0.299, 0.587, 0.114));
  float keep = saturate((luminance - threshold) / max(1.0 - threshold, 1.0 / 255.0));
  return float4(color * keep, 1.0);
}
