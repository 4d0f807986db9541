// Gunfire: the glow image times the streak's or flare's colour and the pass's brightness, kept
// within the displayable range.
#include "shooting_common.hlsli"

float4 main(ShootingPixel input) : SV_Target {
  return saturate(image.Sample(imageSampler, input.uv) * input.color * intensity);
}
