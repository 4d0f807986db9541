// One IES light, added to the diffuse and specular targets: the light's profile (red of the
// profile texture at t8) by the direction to the surface, the inverse-square fall-off and, with
// param.x on, the contact shadow.
#include "ieslight_light.hlsli"
