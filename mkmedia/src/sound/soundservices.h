#pragma once

#include <atomic>

#include "mkmedia/soundmanager.h"

// The process-wide services the sound objects reach: the listener and the resource manager.
namespace mk::sound {

class SoundResourceManager;

struct Listener {
  SoundVector position;
  SoundVector front{0.0f, 0.0f, 1.0f};
  SoundVector up{0.0f, 1.0f, 0.0f};
  float farDistance = 50.0f;
  float nearDistance = 1.0f;
  std::atomic<int> enabled{0};
};

Listener& listener();
SoundResourceManager* resourceManager();
void setResourceManager(SoundResourceManager* manager);

}  // namespace mk::sound
