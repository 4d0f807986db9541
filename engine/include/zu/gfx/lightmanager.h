#pragma once

// The light manager: as the scene drawables see it, the constant buffers of the lighting set and the
// local-light lists that touch a drawable's bounding sphere; as the deferred pass sees it, the lights
// of the frame it is handed. The pass owns it and lists it in its shared resource table
// (zu/gfx/pbrsharedresources.h).

#include <cstdint>

class zuBuffer;
class zuConstantBuffer;
class zuContext;
class zuSceneCommonResourceHolder;
struct zuDrawContext;
class zuDevice;
class zuRenderStateSet;
class zuTexture;
class zuToolkitResourceHolder;

// Up to four local lights of one list that touch a sphere.
struct zuLocalLightList {
  static constexpr uint32_t kMaxLights = 4;
  uint32_t count = 0;
  zuTexture* textures[kMaxLights * 2] = {};   // one per light (two for list 2)
  uint32_t packedIndices = 0;                 // four 8-bit light indices, the first in the top byte
};

class zuLightManager {
public:
  // The pixel constant slots of the six buffers of the lighting set, in their order.
  static constexpr uint32_t kLightingSlots[6] = {3, 6, 7, 8, 9, 10};

  zuLightManager() = default;
  virtual ~zuLightManager();
  zuLightManager(const zuLightManager&) = delete;
  zuLightManager& operator=(const zuLightManager&) = delete;

  // The buffer bound at pixel constant slot 3, 6, 7, 8, 9 or 10; null for other slots. The lighting
  // set's buffers are not made yet: null for every slot.
  virtual zuBuffer* getConstantBuffer(uint32_t slot);
  // List 0, 1 or 2 of the lights of `layer` touching the sphere. More than four are cut to four
  // with a line. The lists hold no light yet: always empty.
  virtual zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius);

  // The deferred pass's side: made with the pass, initialised by its set-up, terminated by its
  // terminate. The light lists with their buffers, the decal lights and the built-in cube maps are not
  // built yet, so every add is accepted and keeps nothing, and every clear has nothing to empty.
  // Virtual, so a test can stand in a manager that notes what reaches it.
  virtual bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder);
  virtual void terminate();
  bool initialized() const { return device_ != nullptr; }

  virtual void clearLights() {}
  virtual void clearIESLights() {}
  virtual void clearProjectiveSpotLights() {}
  virtual void clearDecalLights() {}
  virtual void addPointLight(const float* /*position*/, const float* /*color*/, float /*priority*/, bool /*castsShadow*/,
                             float /*distanceLimit*/, uint32_t /*cullingMask*/) {}
  virtual void addGamePointLight(const float* /*position*/, float /*radius*/, float /*innerRadius*/,
                                 const float* /*color*/, float /*priority*/, bool /*castsShadow*/,
                                 uint32_t /*cullingMask*/) {}
  virtual void addHemiSphereLight(const float* /*position*/, const float* /*direction*/, const float* /*color*/,
                                  float /*priority*/, bool /*castsShadow*/, float /*distanceLimit*/, float /*radius*/,
                                  uint32_t /*cullingMask*/) {}
  virtual void addAreaLight(const float* /*transform*/, const float* /*size*/, const float* /*color*/,
                            float /*priority*/, bool /*castsShadow*/, float /*distanceLimit*/, uint32_t /*cullingMask*/) {}
  virtual void addSpotLight(const float* /*position*/, const float* /*direction*/, float /*coneRadians*/,
                            const float* /*color*/, float /*priority*/, bool /*castsShadow*/, float /*distanceLimit*/,
                            bool /*rimLight*/, uint32_t /*cullingMask*/) {}
  virtual void addIESLight(const float* /*transform*/, const float* /*color*/, zuTexture* /*profile*/,
                           float /*priority*/, bool /*castsShadow*/, float /*distanceLimit*/, uint32_t /*cullingMask*/) {}
  virtual void addProjectiveSpotLight(const float* /*transform*/, float /*coneDegrees*/, const float* /*color*/,
                                      zuTexture* /*texture*/, float /*priority*/, bool /*castsShadow*/,
                                      float /*distanceLimit*/, uint32_t /*cullingMask*/) {}
  virtual void addDecalLight(bool /*oneShot*/, const float* /*transform*/, const float* /*startSize*/,
                             const float* /*endSize*/, const float* /*uvOffsetScale*/, float /*thickness*/,
                             zuTexture* const* /*textures*/, const uint32_t* /*textureColors*/, float /*priority*/,
                             uint32_t /*cullingMask*/, void* const* /*models*/, uint32_t /*modelCount*/) {}

  // The frame's lists into their six buffers on `context` (whole-buffer updates), then the IES and
  // projective-spot priority lists sorted; `uploadNoLights` sends the point, area and spot buffers
  // with count 0 and leaves the rest.
  virtual void uploadLights(zuContext* context);
  virtual void uploadNoLights(zuContext* context);
  // The frame's one-shot decal lights drawn over the G-buffer's inputs.
  virtual void renderOneShotDecalLights(zuDrawContext& drawContext, zuSceneCommonResourceHolder* holder,
                                        zuConstantBuffer* frameConstants);
  // The renderer's cube maps (either may be null: the built-in ones answer); the local maps dropped.
  virtual void setIBLTextures(zuTexture* radiance, zuTexture* irradiance);
  virtual void clearLocalEnvMaps();

  // The current image-based-lighting cube maps, else the built-in ones; neither exists yet: null.
  virtual zuTexture* getRadianceCubemap() const { return nullptr; }
  virtual zuTexture* getIrradianceCubemap() const { return nullptr; }

  // What the deferred lighting and environment tasks read of the frame's lights. The lists are not
  // built yet: every buffer is null and every list empty.
  static constexpr uint32_t kMaxPointLights = 200, kMaxAreaLights = 8, kMaxSpotLights = 16, kMaxIESLights = 20,
                            kMaxProjectiveSpotLights = 8, kMaxLocalEnvMaps = 200;
  // The point, area and spot constant buffers (12816, 656 and 784 bytes): the count as a 32-bit
  // unsigned value, 12 unwritten bytes, then the 64-, 80- and 48-byte records in slot order.
  virtual zuBuffer* getPointLightBuffer() const { return nullptr; }
  virtual zuBuffer* getAreaLightBuffer() const { return nullptr; }
  virtual zuBuffer* getSpotLightBuffer() const { return nullptr; }

  // An IES or projective spot light as its full-screen pass pushes it: 96 bytes (the transform's rows X
  // axis, Y axis, Z axis and position; colour and intensity; four parameters) and its texture (the
  // IES profile, or the projected image; may be null).
  struct ExLight {
    float data[24];
    zuTexture* texture;
  };
  virtual uint32_t getIESLightCount() const { return 0; }
  virtual const ExLight* getIESLights() const { return nullptr; }
  virtual uint32_t getProjectiveSpotLightCount() const { return 0; }
  virtual const ExLight* getProjectiveSpotLights() const { return nullptr; }

  // A local environment map: its two cube maps, the centre (four floats as stored), the radius, the
  // second value handed to the shaders unchanged, and the layers it lights.
  struct LocalEnvMap {
    zuTexture* radiance;
    zuTexture* irradiance;
    float centre[4];
    float radius;
    float second;
    uint32_t layerMask;
  };
  // The maps as listed, in order; the count may exceed what a task draws.
  virtual uint32_t getLocalEnvMapCount() const { return 0; }
  virtual const LocalEnvMap* getLocalEnvMaps() const { return nullptr; }

protected:
  zuDevice* device_ = nullptr;

  // The built-in image-based light (zu/gfx/builtincubemaps.h), one reference each: made by
  // initialize, replacing and releasing earlier ones, and released by terminate.
  zuTexture* defaultRadianceCubemap_ = nullptr;
  zuTexture* defaultIrradianceCubemap_ = nullptr;
};
