#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// A buffer or a texture: what copies, maps and views take.
class Resource : public Object {
 public:
  ResourceDimension dimension() const { return dimension_; }
  Usage usage() const { return usage_; }
  uint32_t bindFlags() const { return bindFlags_; }

 protected:
  Resource(Device* device, ResourceDimension dimension, Usage usage, uint32_t bindFlags)
      : Object(device), dimension_(dimension), usage_(usage), bindFlags_(bindFlags) {}

 private:
  ResourceDimension dimension_;
  Usage usage_;
  uint32_t bindFlags_;
};

}  // namespace platform::gpu
