#pragma once

// The light manager as the scene drawables see it: the constant buffers of the lighting set and the
// local-light lists that touch a drawable's bounding sphere. The deferred pass owns it and lists it
// in its shared resource table (zu/gfx/pbrsharedresources.h).

#include <cstdint>

class zuBuffer;
class zuTexture;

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

  virtual ~zuLightManager() = default;
  // The buffer bound at pixel constant slot 3, 6, 7, 8, 9 or 10; null for other slots.
  virtual zuBuffer* getConstantBuffer(uint32_t slot) = 0;
  // List 0, 1 or 2 of the lights of `layer` touching the sphere. More than four are cut to four
  // with a line.
  virtual zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius) = 0;
};
