#pragma once

// The light listener the kit tints its sprites with: the light and ambient colours of the current
// render view, which SPFXEngine::render writes before every view.

#include <atomic>
#include <cstdint>

#include "sprite_particles/listeners.h"

namespace SPFXEngine {

class Listenner final : public sprite_particles::LightListener {
public:
  // One reference; null when the kit's allocator has no room.
  static Listenner* create();

  int32_t release() override;
  int32_t addReference() override;
  void lightColor(float rgb[3]) override;
  void ambientColor(float rgb[3]) override;

  void setLightColor(const float rgb[3]);
  void setAmbientColor(const float rgb[3]);

  Listenner() = default;

private:
  std::atomic<int32_t> count_{1};
  float light_[3] = {0.8f, 0.8f, 0.8f};
  float ambient_[3] = {0.3f, 0.3f, 0.3f};
};

}  // namespace SPFXEngine
