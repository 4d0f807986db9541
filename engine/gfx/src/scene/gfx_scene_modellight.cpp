/*
 * Builds renderer light objects from the light and decal records of a loaded model. Each create
 * function picks a kind, has the shared head filled by withHead(), directly for decals and through
 * common() for the rest, then adds what that kind needs, such as a cone angle, radii or textures.
 * The caller owns the result through the unique_ptr, and the source record is only read.
 */
#include "zu/gfx/modellight.h"

namespace zu::gfx::scene {

namespace {

// Works for both record types: colour, distance limit and shadow flag arrive as arguments, so
// Element needs just nodeID, intensity and priority.
template <class Element>
std::unique_ptr<zuModelLight> withHead(uint8_t kind, const Element& e, const float (&color)[3], float distanceLimit,
                                       bool castShadow) {
  auto light = std::make_unique<zuModelLight>(kind);
  // A record's unset node ID, 0xFFFFFFFF, turns into -1 in the signed field.
  light->nodeID = int32_t(e.nodeID);
  light->color[0] = color[0];
  light->color[1] = color[1];
  light->color[2] = color[2];
  light->color[3] = 1.0f;
  light->intensity = e.intensity;
  light->priority = e.priority;
  light->castShadow = castShadow;
  light->distanceLimit = distanceLimit;
  return light;
}

std::unique_ptr<zuModelLight> common(uint8_t kind, const zuLightElement& e) {
  return withHead(kind, e, e.color, e.distanceLimit, e.castShadow != 0);
}

}  // namespace

void zuModelLight::setTexture(int n, zuTexture* texture) {
  // Passing the texture already held leaves the handle untouched. n must be a valid slot; the
  // creators here use 0 to 3.
  if (textures[n].get() != texture) textures[n] = texture;
}

std::unique_ptr<zuModelLight> zuModelLight::createDirectional(const zuLightElement& e) { return common(DIRECTIONAL, e); }

std::unique_ptr<zuModelLight> zuModelLight::createSpot(const zuLightElement& e) {
  auto light = common(SPOT, e);
  light->coneAngle = e.coneAngle;
  return light;
}

std::unique_ptr<zuModelLight> zuModelLight::createPoint(const zuLightElement& e) { return common(POINT, e); }

std::unique_ptr<zuModelLight> zuModelLight::createArea(const zuLightElement& e) { return common(AREA, e); }

std::unique_ptr<zuModelLight> zuModelLight::createIES(const zuLightElement& e) {
  auto light = common(IES, e);
  light->setTexture(0, e.texture.get());
  return light;
}

std::unique_ptr<zuModelLight> zuModelLight::createHemiSphere(const zuLightElement& e) {
  auto light = common(HEMISPHERE, e);
  light->radius = e.radius;
  return light;
}

std::unique_ptr<zuModelLight> zuModelLight::createProjectiveSpot(const zuLightElement& e) {
  auto light = common(PROJECTIVE_SPOT, e);
  light->coneAngle = e.coneAngle;
  light->setTexture(0, e.texture.get());
  return light;
}

std::unique_ptr<zuModelLight> zuModelLight::createGamePoint(const zuLightElement& e) {
  auto light = common(GAME_POINT, e);
  light->radius = e.radius;
  light->innerRadius = e.innerRadius;
  return light;
}

std::unique_ptr<zuModelLight> zuModelLight::createDecal(const zuDecalLightElement& e) {
  // A decal element sets only its node, priority and intensity of the common head.
  static const float kNoColor[3] = {0, 0, 0};
  auto light = withHead(DECAL, e, kNoColor, 0.0f, false);
  light->setTexture(0, e.albedo.get());
  light->setTexture(1, e.normal.get());
  light->setTexture(2, e.roughness.get());
  light->setTexture(3, e.metallic.get());
  for (int i = 0; i < 4; ++i) {
    light->decalAlbedoColor[i] = e.albedoColor[i];
    light->decalNormalColor[i] = e.normalColor[i];
    light->decalUVOffsetScale[i] = e.uvOffsetScale[i];
  }
  // Roughness and metallic carry two numbers each: the first is spread over x, y and z, the second
  // goes to w, so (0.4, 0.9) becomes (0.4, 0.4, 0.4, 0.9).
  for (int i = 0; i < 3; ++i) {
    light->decalRoughness[i] = e.roughnessColor[0];
    light->decalMetallic[i] = e.metallicColor[0];
    light->decalStartSize[i] = e.startSize[i];
    light->decalEndSize[i] = e.endSize[i];
  }
  light->decalRoughness[3] = e.roughnessColor[1];
  light->decalMetallic[3] = e.metallicColor[1];
  // Sizes have three components in the record; w is filled with 1.
  light->decalStartSize[3] = light->decalEndSize[3] = 1.0f;
  light->decalThickness = e.thickness;
  light->decalOneShot = e.oneshot;
  return light;
}

}  // namespace zu::gfx::scene
