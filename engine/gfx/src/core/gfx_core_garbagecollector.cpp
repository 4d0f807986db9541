#include "zu/foundation/assert.h"
#include "zu/gfx/deviceobject.h"

namespace {
constexpr size_t kInitialRoom = 4096;
}

zuGarbageCollector::zuGarbageCollector(std::recursive_mutex& mutex) : mutex_(mutex) {
  for (auto& list : objects_) list.reserve(kInitialRoom);
}

zuGarbageCollector::~zuGarbageCollector() {
  for (auto& objects : objects_)
    if (objects.size()) zuAssertionFailure("!objects.size()", __FILE__, __LINE__);
}

void zuGarbageCollector::push(zuDeviceObject* object) {
  if (!object) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  objects_[current_].push_back(object);
}

bool zuGarbageCollector::isEmpty() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return objects_[0].empty() && objects_[1].empty();
}

void zuGarbageCollector::collect() {
  for (;;) {
    uint32_t drained;
    {
      // Releases on other threads append to the current list under the same mutex; once the lists
      // are switched nobody but this loop touches the drained one.
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      drained = current_;
      if (objects_[drained].empty()) return;
      current_ = 1 - drained;
    }
    auto& list = objects_[drained];
    for (size_t i = 0; i < list.size(); ++i) {
      zuDeviceObject* object = list[i];
      object->releaseNative();
      delete object;
      list[i] = nullptr;
    }
    list.clear();
  }
}
