// Gaussian blur: a 9 x 9 gaussian (sigma 2 texels of the target) of the image, its colour times the
// blur parameter (the level of the blurred picture or of the glow); the alpha is the blurred alpha.
#include "sprite_common.hlsli"

static const float kWeights[5] = {0.204164, 0.180174, 0.123832, 0.066282, 0.027631};

float4 main(SpritePixel input) : SV_Target {
  float2 texel = 1.0 / max(size, float2(1.0, 1.0));
  float4 sum = 0.0;
  [unroll] for (int y = -4; y <= 4; ++y) {
    [unroll] for (int x = -4; x <= 4; ++x) {
      float weight = kWeights[abs(x)] * kWeights[abs(y)];
      sum += image.Sample(imageSampler, input.uv + float2(x, y) * texel) * weight;
    }
  }
  return float4(sum.rgb * blurParam, sum.a);
}
