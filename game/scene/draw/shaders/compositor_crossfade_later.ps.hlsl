// The cross-fade where the earlier picture adds nothing: the later picture alone at the rate. The
// compositor draws it in place of the cross-fade when the earlier picture is known to be transparent
// black (the cross-fade's mix of zero and the later texel is the later texel times the rate, to the
// bit) or when the fade has reached its end with nothing else changing the colour (the later texel
// itself). It reads one texture a pixel where the cross-fade reads two.
#include "compositor_common.hlsli"

float4 main(CompositorPixel input) : SV_Target {
  return finish(later.Sample(laterSampler, input.uv) * saturate(effect));
}
