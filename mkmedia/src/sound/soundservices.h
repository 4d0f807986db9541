#pragma once

#include <atomic>
#include <mutex>

#include "mkmedia/soundmanager.h"

// The process-wide services the sound objects reach: the listener and the resource manager.
namespace mk::sound {

class SoundResourceManager;

struct ListenerPlacement {
  SoundVector position;
  SoundVector front{0.0f, 0.0f, 1.0f};
  SoundVector up{0.0f, 1.0f, 0.0f};
  float farDistance = 50.0f;
  float nearDistance = 1.0f;
};

// The host's ear. Its placement is stored and read whole under a short lock of its own, so an
// object's update never pairs the front of one call with the up of another; the updates copy it
// once per block and work on the copy.
class Listener {
public:
  ListenerPlacement placement() const {
    std::lock_guard lock(mutex_);
    return placement_;
  }
  template <typename F>
  void change(F&& f) {
    std::lock_guard lock(mutex_);
    f(placement_);
  }

  std::atomic<int> enabled{0};

private:
  mutable std::mutex mutex_;
  ListenerPlacement placement_;
};

Listener& listener();
SoundResourceManager* resourceManager();
void setResourceManager(SoundResourceManager* manager);

}  // namespace mk::sound
