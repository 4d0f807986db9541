#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// A GL sampler object made complete at creation. An anisotropic sampler also has a twin without
// anisotropy, bound with the views that anisotropic filtering must not read (the device context
// says which: cube maps and one-level views). The software rasteriser's anisotropic cube path reads
// a face's corner texel wherever the direction varies across a pixel quad, and its 2-D path blurs
// a read at a 1:1 footprint.
class SamplerState final : public Object {
 public:
  const SamplerDesc& desc() const { return desc_; }
  uint32_t glName() const { return name_; }
  // The twin without anisotropy (the sampler itself when it has no anisotropy).
  uint32_t glPlainName() const { return plainName_ ? plainName_ : name_; }

 private:
  friend class Device;
  SamplerState(Device* device, const SamplerDesc& desc, uint32_t name, uint32_t plainName)
      : Object(device), desc_(desc), name_(name), plainName_(plainName) {}
  ~SamplerState() override;
  void labelGlObject() override;
  SamplerDesc desc_;
  uint32_t name_;
  uint32_t plainName_;   // 0: the sampler itself serves
};

}  // namespace platform::gpu
