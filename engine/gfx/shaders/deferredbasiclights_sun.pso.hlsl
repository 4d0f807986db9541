// The deferred lighting of a frame whose point, area and spot light lists are empty: the directional
// light and the ambient irradiance of deferredbasiclights_separate, into the same two targets.
#define ZU_BASIC_LIGHTS_SUN_ONLY 1
#include "deferredbasiclights_separate.pso.hlsl"
