// One projective spot light, its diffuse and specular added together to one target (see projectivespotlight_light.hlsli).
#define ZU_EXLIGHT_ONE_TARGET
#include "projectivespotlight_light.hlsli"
