// The light pieces' adds, handed on to the light manager. Point, hemisphere and IES lights cast
// shadows only when the camera lets them (its point-light and IES shadow switches); a spot light added
// here is never a rim light, which the pass adds itself; the other kinds go on unchanged.

#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/lightmanager.h"

// Hands each light straight to lightManager_ and keeps no copy in the pass. Each call is guarded
// by a null check, so while there is no manager a light is dropped with no error and no queue, and
// the caller gets no sign of it. Shadow switches are applied at the moment of the add, so changing
// one later does not alter lights already handed on. The environment cube maps take the same
// route, but there the pass also refreshes its shared bindings afterwards.
void zuPBRRenderingPass::addAreaLight(const float transform[16], const float size[2], const float color[4],
                                      float priority, bool castsShadow, float distanceLimit, uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addAreaLight(transform, size, color, priority, castsShadow, distanceLimit, cullingMask);
}

// The texture, colour and model arrays go on as bare pointers, with modelCount passed beside
// models; nothing here checks that the count matches the array.
void zuPBRRenderingPass::addDecalLight(bool oneShot, const float transform[16], const float startSize[2],
                                       const float endSize[3], const float uvOffsetScale[4], float thickness,
                                       zuTexture* const textures[4], const uint32_t textureColors[4], float priority,
                                       uint32_t cullingMask, void* const* models, uint32_t modelCount) {
  if (lightManager_)
    lightManager_->addDecalLight(oneShot, transform, startSize, endSize, uvOffsetScale, thickness, textures,
                                 textureColors, priority, cullingMask, models, modelCount);
}

void zuPBRRenderingPass::addGamePointLight(const float position[4], float radius, float innerRadius,
                                           const float color[4], float priority, bool castsShadow,
                                           uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addGamePointLight(position, radius, innerRadius, color, priority, castsShadow, cullingMask);
}

// The cone angle is handed on unconverted. By the parameter names it is in degrees here and in
// radians in addSpotLight, so a value must not be moved from one call to the other without
// converting it.
void zuPBRRenderingPass::addProjectiveSpotLight(const float transform[16], float coneDegrees, const float color[4],
                                                zuTexture* texture, float priority, bool castsShadow,
                                                float distanceLimit, uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addProjectiveSpotLight(transform, coneDegrees, color, texture, priority, castsShadow,
                                          distanceLimit, cullingMask);
}

void zuPBRRenderingPass::addSpotLight(const float position[4], const float direction[4], float coneRadians,
                                      const float color[4], float priority, bool castsShadow, float distanceLimit,
                                      uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addSpotLight(position, direction, coneRadians, color, priority, castsShadow, distanceLimit,
                                false, cullingMask);
}

// Shares pointLightShadows_ with no switch of its own: castsShadow true with the switch off
// reaches the manager as false, and the light itself is still added.
void zuPBRRenderingPass::addHemisphereLight(const float position[4], const float direction[4], const float color[4],
                                            float priority, bool castsShadow, float distanceLimit, float radius,
                                            uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addHemiSphereLight(position, direction, color, priority, castsShadow && pointLightShadows_,
                                      distanceLimit, radius, cullingMask);
}

// Masked by iesShadows_, independently of pointLightShadows_, so either kind can lose its shadows
// while the other keeps them.
void zuPBRRenderingPass::addIESLight(const float transform[16], const float color[4], zuTexture* profile,
                                     float priority, bool castsShadow, float distanceLimit, uint32_t cullingMask) {
  if (lightManager_)
    lightManager_->addIESLight(transform, color, profile, priority, castsShadow && iesShadows_, distanceLimit,
                               cullingMask);
}

// The drawables that bind the cube maps themselves (the sky box, the forward-lit objects) rebind
// when the light manager's current pair changed.
void zuPBRRenderingPass::setIBLTextures(zuTexture* radiance, zuTexture* irradiance) {
  if (!lightManager_) return;
  // The manager must hold the new pair before the refresh below, which goes by the manager's
  // current pair; in the other order the drawables would stay on the old maps.
  lightManager_->setIBLTextures(radiance, irradiance);
  refreshSharedBindings_(2);
}

void zuPBRRenderingPass::clearLightTextures() {
  // Clears the local environment maps alone and, unlike setIBLTextures, asks for no rebinding.
  if (lightManager_) lightManager_->clearLocalEnvMaps();
}
