// The light manager as far as it is built: it takes part in the deferred pass's life and answers the
// drawables with no buffer and no local light; its lists and buffers come with their own step.

#include "zu/gfx/lightmanager.h"

#include <utility>

#include "zu/foundation/reference.h"
#include "zu/gfx/builtincubemaps.h"
#include "zu/gfx/texture.h"

zuLightManager::~zuLightManager() = default;

zuBuffer* zuLightManager::getConstantBuffer(uint32_t) { return nullptr; }

zuLocalLightList zuLightManager::queryLocalLights(uint32_t, uint32_t, const float*, float) { return {}; }

bool zuLightManager::initialize(zuDevice* device, zuRenderStateSet*, zuToolkitResourceHolder*) {
  device_ = device;
  zuRelease(std::exchange(defaultRadianceCubemap_, zuCreateBuiltinCubemap(device, zuBuiltinCubemap::RADIANCE,
                                                                          "zuLightManager.defaultRadianceCubemap_")));
  zuRelease(std::exchange(defaultIrradianceCubemap_,
                          zuCreateBuiltinCubemap(device, zuBuiltinCubemap::IRRADIANCE,
                                                 "zuLightManager.defaultIrradianceCubemap_")));
  return true;
}

void zuLightManager::terminate() {
  clearLights();
  clearIESLights();
  clearProjectiveSpotLights();
  clearDecalLights();
  zuRelease(std::exchange(defaultRadianceCubemap_, nullptr));
  zuRelease(std::exchange(defaultIrradianceCubemap_, nullptr));
  device_ = nullptr;
}

void zuLightManager::uploadLights(zuContext*) {}

void zuLightManager::uploadNoLights(zuContext*) {}

void zuLightManager::renderOneShotDecalLights(zuDrawContext&, zuSceneCommonResourceHolder*, zuConstantBuffer*) {}

void zuLightManager::setIBLTextures(zuTexture*, zuTexture*) {}

void zuLightManager::clearLocalEnvMaps() {}
