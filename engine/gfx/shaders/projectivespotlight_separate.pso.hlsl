// One projective spot light, added to the diffuse and specular targets: the image at t8 projected
// along minus the light's y axis over a cone of param.x degrees (param.y the image's aspect), the
// inverse-square fall-off and, with param.w positive, the contact shadow.
#include "projectivespotlight_light.hlsli"
