#pragma once

// Layer-internal: the live-object list of a debug device.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gpu/device.h"

namespace platform::gpu {

class Object;

// Every object a debug device made, from the base constructor to the base destructor. Its lock is
// the innermost of the layer: nothing else is taken while it is held.
class LiveObjectRegistry {
 public:
  void add(Object* object);
  void remove(Object* object);
  // Objects are named from any thread; the report reads names under the same lock.
  void rename(std::string& name, std::string_view text);
  // Kind, name and count of each object, oldest first. The caller holds the GL lock, so objects
  // made under it are complete.
  std::vector<LiveObject> list() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Object*, uint64_t> objects_;   // object -> creation serial
  uint64_t serial_ = 0;
};

// The interface name of an object's kind.
const char* liveObjectKind(const Object& object);

}  // namespace platform::gpu
