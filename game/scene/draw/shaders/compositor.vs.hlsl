// Composites: the quad's clip-space corners moved from the start position to the end position as the
// effect runs (fractions of the target), its texture coordinates passed on.
#include "compositor_common.hlsli"

struct CompositorVertex {
  float4 position : LOCATION0;
  float2 uv : LOCATION1;
};

CompositorPixel main(CompositorVertex input) {
  CompositorPixel output;
  float2 shift = lerp(positions.xy, positions.zw, effect) * 2.0;
  output.position = float4(input.position.xy + shift * input.position.w, input.position.zw);
  output.uv = input.uv;
  return output;
}
