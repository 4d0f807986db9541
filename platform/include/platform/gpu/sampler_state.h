#pragma once

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

// A GL sampler object made complete at creation. An anisotropic sampler also has a twin without
// anisotropy, bound with cube maps: the software rasteriser's anisotropic cube path reads a face's
// corner texel wherever the direction varies across a pixel quad, and what a cube read wants is the
// trilinear value (the programs read cubes at an explicit level).
class SamplerState final : public Object {
 public:
  const SamplerDesc& desc() const { return desc_; }
  uint32_t glName() const { return name_; }
  // The sampler to bind with a cube-map view.
  uint32_t glCubeName() const { return cubeName_ ? cubeName_ : name_; }

 private:
  friend class Device;
  SamplerState(Device* device, const SamplerDesc& desc, uint32_t name, uint32_t cubeName)
      : Object(device), desc_(desc), name_(name), cubeName_(cubeName) {}
  ~SamplerState() override;
  void labelGlObject() override;
  SamplerDesc desc_;
  uint32_t name_;
  uint32_t cubeName_;   // 0: the sampler itself serves
};

}  // namespace platform::gpu
