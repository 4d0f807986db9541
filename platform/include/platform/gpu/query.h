#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// Timestamps are GL timestamps in nanoseconds, so the disjoint query always reports frequency
// 1e9 and never disjoint. An event query is a fence set at end().
class Query final : public Object {
 public:
  const QueryDesc& desc() const { return desc_; }
  // Bytes GetData writes: 8 (occlusion, timestamp), 16 (disjoint), 4 (event).
  uint32_t dataSize() const;

 private:
  friend class Device;
  friend class DeviceContext;
  Query(Device* device, const QueryDesc& desc, uint32_t name) : Object(device), desc_(desc), name_(name) {}
  ~Query() override;
  void labelGlObject() override;
  QueryDesc desc_;
  uint32_t name_;
  void* fence_ = nullptr;
  bool issued_ = false;
};

}  // namespace platform::gpu
