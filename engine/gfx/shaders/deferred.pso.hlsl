// The image-based composite with the screen-space reflections (t12).
#define ZU_WITH_SSR 1
#include "deferred_composite.hlsli"

float4 main(DeferredIn input) : SV_Target0 { return zuComposite(input); }
