#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// A GL vertex array object whose attribute formats and slot divisors were set at creation; the
// vertex buffers are attached to it at draw time.
class InputLayout final : public Object {
 public:
  uint32_t glVertexArray() const { return vao_; }
  // Bit per input slot that some element reads.
  uint32_t slotMask() const { return slotMask_; }

 private:
  friend class Device;
  InputLayout(Device* device, uint32_t vao, uint32_t slotMask) : Object(device), vao_(vao), slotMask_(slotMask) {}
  ~InputLayout() override;
  void labelGlObject() override;
  uint32_t vao_;
  uint32_t slotMask_;
};

}  // namespace platform::gpu
