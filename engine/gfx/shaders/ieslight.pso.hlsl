// One IES light, its diffuse and specular added together to one target (see ieslight_light.hlsli).
#define ZU_EXLIGHT_ONE_TARGET
#include "ieslight_light.hlsli"
