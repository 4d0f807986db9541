/*
 * Gathers the lights below a scene root that their actors let shine, then hands them to a
 * rendering pass in the form their kind needs. collect() rebuilds the list and has to run before
 * submit(), which can run several times on one list and shortens it as lights are torn down or
 * one-shot decals retire. submitLight() branches on the kind: directional lights are set aside as
 * candidates, the others go straight to the pass. From the candidates submit() picks one main
 * light and writes it into the camera parameters, whose values then go to the pass.
 */
#include "zu/amf/frameworklightmanager.h"

#include "zu/amf/actorpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/assert.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/sg/traverser.h"

namespace zu::amf {

using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuPiece;

namespace {

// Radians to degrees as the projective spot light takes its cone.
constexpr float kDegreesPerRadian = 57.2957763671875f;

// A light inside an actor shines only while that actor is shown and its model carries lights: the
// nearest actor on the light's node or above it decides. A light with no actor above it always does.
bool actorLets(const zuLightPiece* light) {
  zuActorPiece* actor = nullptr;
  // The walk stops at the first actor found, so with nested actors the inner one decides: if its
  // model has no lights, an outer actor with lights does not help.
  for (zuNode* n = light->owner(); n && !actor; n = n->parent()) actor = n->getPiece<zuActorPiece>();
  if (!actor) return true;
  zuNode* node = actor->owner();
  if (!node || !node->activeInHierarchy()) return false;
  const zu::gfx::scene::zuModel* model = actor->model();
  return model && model->getLightCount() > 0;
}

}  // namespace

zuFrameworkLightManager::zuFrameworkLightManager() = default;
zuFrameworkLightManager::~zuFrameworkLightManager() = default;

void zuFrameworkLightManager::collect(zuNode* root) {
  // Cleared before the null check, so a null root leaves an empty list and the next submit() adds
  // nothing from an earlier collect.
  lights_.clear();
  if (!root) return;
  zu::sg::zuTraverser walk(root);
  while (zuLightPiece* light = walk.nextPiece<zuLightPiece>())
    if (actorLets(light)) lights_.emplace_back(light);
}

void zuFrameworkLightManager::submit(::zuPBRRenderingPass* pass, zu::gfw::zuCameraParameters* pbrOption,
                                     bool useDirectional) {
  // On this early return the pass keeps the lights it had, since clearLights() has not run yet.
  if (!zuASSERT(pbrOption) || !pass) return;
  pass->clearLights();
  candidates_.clear();
  for (size_t i = 0; i < lights_.size();) {
    zuLightPiece* light = lights_[i].get();
    // A light torn down since the collect (its node destroyed, or a one-shot decal an earlier camera
    // retired) is no longer in the scene.
    const bool drop = !light->owner() || submitLight(light, pass, candidates_);
    if (drop) {
      // Erasing moves the next light to index i, so i advances only when the light is kept.
      lights_.erase(lights_.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  if (useDirectional && !candidates_.empty()) {
    zuLightPiece* main = candidates_.front();
    // The comparison is strict, so on equal priority the light collected first wins: priorities 1,
    // 3, 3 choose the second light. With no candidate, or with useDirectional false, the camera
    // parameters keep the values the caller put there.
    for (zuLightPiece* c : candidates_)
      if (c->priority() > main->priority()) main = c;
    float direction[4];
    main->direction(direction);
    for (int i = 0; i < 3; ++i) {
      pbrOption->lightDirection[i] = direction[i];
      pbrOption->lightColor[i] = main->color()[i];
    }
    pbrOption->lightIntensity = main->intensity();
  }
  // These are raw pointers, so none is kept past this call. They hold until here because
  // submitLight() returns false for a directional light, which leaves it in lights_.
  candidates_.clear();
  const float direction[4] = {pbrOption->lightDirection[0], pbrOption->lightDirection[1],
                              pbrOption->lightDirection[2], 0.0f};
  const float colour[4] = {pbrOption->lightColor[0], pbrOption->lightColor[1], pbrOption->lightColor[2],
                           pbrOption->lightIntensity};
  pass->setLightDirection(direction);
  pass->setLightColor(colour);
  pass->setShadowSwitchB(pbrOption->enableShadowMap ? 1 : 0);
}

// The result tells whether the light must leave lights_, not whether it was submitted: an inactive
// or dark light gives false and is asked again at the next submit().
bool zuFrameworkLightManager::submitLight(zuLightPiece* light, ::zuPBRRenderingPass* pass,
                                          std::vector<zuLightPiece*>& candidates) {
  // A NaN intensity counts as zero.
  const float intensity = light->intensity();
  // A negative intensity passes this test. The test comes before the decal case, so an inactive
  // one-shot decal does not fire and waits until it is active.
  if (!light->isActive() || !(intensity < 0.0f || intensity > 0.0f)) return false;
  const float* rgb = light->color();
  const float colour[4] = {rgb[0], rgb[1], rgb[2], light->intensity()};
  const float priority = light->priority();
  const bool shadow = light->isCastShadow();
  const float limit = light->distanceLimit();
  const uint32_t mask = light->cullingMask();
  float position[4], direction[4];
  switch (light->lightType()) {
    case zuLightPiece::DIRECTIONAL:
      candidates.push_back(light);
      return false;
    case zuLightPiece::SPOT:
      light->position(position);
      light->direction(direction);
      pass->addSpotLight(position, direction, light->coneAngle(), colour, priority, shadow, limit, mask);
      return false;
    case zuLightPiece::POINT:
      light->position(position);
      pass->addPointLight(position, colour, priority, shadow, limit, mask);
      return false;
    case zuLightPiece::AREA: {
      const zuMatrix m = light->rendererMatrix();
      float axes[4];
      light->axisLengths(axes);
      pass->addAreaLight(m.m, axes, colour, priority, shadow, limit, mask);
      return false;
    }
    case zuLightPiece::IES: {
      const zuMatrix m = light->rendererMatrix();
      pass->addIESLight(m.m, colour, light->texture(0), priority, shadow, limit, mask);
      return false;
    }
    case zuLightPiece::HEMISPHERE:
      light->position(position);
      light->direction(direction);
      pass->addHemisphereLight(position, direction, colour, priority, shadow, limit, light->radius(), mask);
      return false;
    case zuLightPiece::PROJECTIVESPOT: {
      const zuMatrix m = light->rendererMatrix();
      // The plain spot hands over its cone angle unscaled, while this one is converted: 0.5
      // becomes about 28.65.
      pass->addProjectiveSpotLight(m.m, light->coneAngle() * kDegreesPerRadian, colour, light->texture(0), priority,
                                   shadow, limit, mask);
      return false;
    }
    case zuLightPiece::GAME_POINT:
      light->position(position);
      pass->addGamePointLight(position, light->distanceLimit(), light->innerRadius(), colour, priority, shadow, mask);
      return false;
    case zuLightPiece::DECAL: {
      // A one-shot decal lasts two submissions: the first adds it and marks it fired, the second
      // finds the mark, destroys it and has it dropped from the list.
      if (light->isOneshot() && light->oneshotFired()) {
        light->destroy();
        return true;
      }
      // Waits until no slot is loading. As this comes before markOneshotFired(), a one-shot decal
      // is not used up while its textures are still on their way.
      if (light->isTextureBusy()) return false;
      uint32_t bytes[zuLightPiece::kTextureSlots];
      zuTexture* textures[zuLightPiece::kTextureSlots];
      for (int slot = 0; slot < zuLightPiece::kTextureSlots; ++slot) {
        bytes[slot] = light->textureColorBytes(slot);
        textures[slot] = light->texture(slot);
      }
      // A one-shot decal applies to the models of its actors.
      models_.clear();
      if (light->isOneshot()) {
        for (size_t i = 0; i < light->actorCount(); ++i)
          if (zu::gfx::scene::zuModel* model = light->actor(i)->model()) models_.push_back(model);
        light->markOneshotFired();
      }
      const zuMatrix m = light->rendererMatrix();
      pass->addDecalLight(light->isOneshot(), m.m, light->startSize(), light->endSize(), light->uvOffsetScale(),
                          light->thickness(), textures, bytes, priority, mask, models_.data(),
                          uint32_t(models_.size()));
      models_.clear();
      return false;
    }
    default:
      zuDEBUG_ASSERT(!"実装ミス");
      return true;
  }
}

}  // namespace zu::amf
