// The image-based composite without reflections: the next frame's reflections read it.
#define ZU_WITH_SSR 0
#include "deferred_composite.hlsli"

float4 main(DeferredIn input) : SV_Target0 { return zuComposite(input); }
