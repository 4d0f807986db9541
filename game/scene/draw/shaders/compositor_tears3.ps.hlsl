// Tear 3, rising from below: a rippling water waterLine climbs from the bottom edge until it covers the
// picture, which is bent and softened beneath it.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 uv = input.uv;
  float waterLine = 1.0 - saturate(progress) + sin(uv.x * 25.0 + time * 5.0) * 0.01;
  float under = saturate((uv.y - waterLine) * 40.0);
  float2 bent = uv + float2(sin(uv.y * 50.0 + time * 6.0), cos(uv.x * 40.0 + time * 4.0)) * 0.006 * power;
  float4 color = lerp(copyAt(uv), ringBlur(bent, 0.004 * power), under);
  // A bright rim along the water waterLine.
  color.rgb += (1.0 - saturate(abs(uv.y - waterLine) * 120.0)) * 0.15 * saturate(progress * 8.0);
  return float4(saturate(color.rgb), color.a);
}
