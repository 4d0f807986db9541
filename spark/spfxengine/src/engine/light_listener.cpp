/*
 * Stores two RGB colours, which the setters replace and the kit reads back through the listener
 * interface as copies. The object is reference-counted and destroys itself at zero.
 */
#include "spark/spfxengine/src/engine/light_listener.h"

#include "spark/spfxengine/src/engine/allocator.h"

namespace SPFXEngine {

Listenner* Listenner::create() { return createObject<Listenner>(SPFX_TAG("Listenner")); }

// The creator's own reference counts too, so the listener lives until both creator and kit have
// let go.
int32_t Listenner::release() {
  int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) destroyObject(this);
  return count;
}

int32_t Listenner::addReference() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

void Listenner::lightColor(float rgb[3]) {
  for (int i = 0; i < 3; ++i) rgb[i] = light_[i];
}

void Listenner::ambientColor(float rgb[3]) {
  for (int i = 0; i < 3; ++i) rgb[i] = ambient_[i];
}

void Listenner::setLightColor(const float rgb[3]) {
  for (int i = 0; i < 3; ++i) light_[i] = rgb[i];
}

void Listenner::setAmbientColor(const float rgb[3]) {
  for (int i = 0; i < 3; ++i) ambient_[i] = rgb[i];
}

}  // namespace SPFXEngine
