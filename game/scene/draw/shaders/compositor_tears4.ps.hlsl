// Tear 4, drops running down: from the first frame, drops slide down the picture in columns, each
// bending what lies behind it like a small lens; the tear's progress makes them larger.
#include "compositor_tears.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  float2 scale = aspectScale(input.uv);
  float2 p = input.uv * scale;  // in heights
  const float columns = 14.0;
  float column = floor(p.x * columns / scale.x);
  float h = hash1(column + 1.0);
  float x = (column + 0.5) / columns * scale.x;
  float y = frac(time * (0.15 + 0.25 * h) + h);
  float radius = (0.03 + 0.03 * h) * (0.6 + 0.4 * saturate(progress));
  float2 d = p - float2(x, y);
  float r = length(d) / radius;
  float2 uv = input.uv;
  if (r < 1.0) {
    // Inside the drop the picture is seen through a lens, flipped and drawn in.
    uv -= d / scale * (1.0 + (1.0 - r * r) * power);
  } else if (d.y < 0.0 && abs(d.x) < radius * 0.25) {
    // The wet trail above the drop bends the picture a little.
    uv.x += sin(p.y * 200.0) * 0.002 * power;
  }
  return copyAt(uv);
}
