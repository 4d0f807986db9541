// What the tear shaders share. A tear redraws the picture in place: t0 is the copy of the target
// taken just before (t1 is the target itself and reads as nothing), effect and progress are how far
// the tear has come (0 to 1), time the seconds since it began, power its strength; tear 5 also reads
// the pattern at t2.
#include "compositor_common.hlsli"

// The copy at uv, held at its edges.
float4 copyAt(float2 uv) {
  return earlier.Sample(earlierSampler, saturate(uv));
}

// A repeatable value in 0..1 for a cell number.
float hash1(float n) {
  return frac(sin(n * 12.9898) * 43758.5453);
}

// The copy blurred over eight taps on a ring of `radius` (uv units, in heights) about uv, with the
// centre tap.
float4 ringBlur(float2 uv, float radius) {
  float2 scale = aspectScale(uv);
  float4 sum = copyAt(uv);
  [unroll] for (int i = 0; i < 8; ++i) {
    float angle = i * (kPi / 4.0);
    sum += copyAt(uv + float2(cos(angle), sin(angle)) * radius / scale);
  }
  return sum / 9.0;
}
