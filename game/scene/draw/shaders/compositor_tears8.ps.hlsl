// Tear 8, drops on glass: a field of round drops grows over the picture, each magnifying what lies
// behind it, with a light glint at its upper edge.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 scale = aspectScale(input.uv);
  float2 p = input.uv * scale;
  const float cell = 0.125;
  float2 index = floor(p / cell);
  float h = hash1(index.x * 17.0 + index.y * 131.0 + 3.0);
  float2 centre = (index + 0.3 + 0.4 * float2(h, hash1(h * 91.0))) * cell;
  float radius = cell * 0.45 * saturate(progress * (1.2 + h));
  float2 d = p - centre;
  float r = radius > 0.0 ? length(d) / radius : 2.0;
  float2 uv = input.uv;
  float4 color;
  if (r < 1.0) {
    uv = (centre + d * (0.55 + 0.45 * r * r) / (1.0 + 0.5 * power)) / scale;
    color = copyAt(uv);
    color.rgb += saturate(1.0 - length(d / radius - float2(-0.3, -0.45)) * 4.0) * 0.35;
  } else {
    color = copyAt(uv);
  }
  return float4(saturate(color.rgb), color.a);
}
