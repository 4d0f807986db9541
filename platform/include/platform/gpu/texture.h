#pragma once

#include <vector>

#include "platform/gpu/resource.h"

namespace platform::gpu {

// A 2D (array, cube) or 3D texture with immutable GL storage, so views of other formats and
// layer ranges can be made with texture views. A staging texture has no GL storage: it lives in
// memory, and copies into or out of it read back or upload at once.
class Texture final : public Resource {
 public:
  bool is3D() const { return dimension() == ResourceDimension::TEXTURE3D; }
  // For a 3D texture arraySize is 1; for a 2D texture depth is 1.
  const Texture2DDesc& desc2D() const { return desc2D_; }
  Texture3DDesc desc3D() const;
  Format format() const { return desc2D_.format; }
  uint32_t width() const { return desc2D_.width; }
  uint32_t height() const { return desc2D_.height; }
  uint32_t depth() const { return depth_; }
  uint32_t mipLevels() const { return desc2D_.mipLevels; }
  uint32_t arraySize() const { return desc2D_.arraySize; }
  uint32_t subresourceCount() const { return mipLevels() * arraySize(); }

  uint32_t glName() const { return name_; }
  uint32_t glTarget() const { return target_; }
  uint32_t glInternalFormat() const { return internalFormat_; }

  // Size of one mip level.
  uint32_t mipWidth(uint32_t mip) const { uint32_t v = width() >> mip; return v ? v : 1; }
  uint32_t mipHeight(uint32_t mip) const { uint32_t v = height() >> mip; return v ? v : 1; }
  uint32_t mipDepth(uint32_t mip) const { uint32_t v = depth_ >> mip; return v ? v : 1; }

 private:
  friend class Device;
  friend class DeviceContext;
  friend class SwapChain;
  Texture(Device* device, const Texture2DDesc& desc2D, uint32_t depth, ResourceDimension dimension);
  ~Texture() override;
  void labelGlObject() override;

  Texture2DDesc desc2D_;
  uint32_t depth_ = 1;
  uint32_t name_ = 0;
  uint32_t target_ = 0;
  uint32_t internalFormat_ = 0;
  // Staging memory per subresource, and the map in progress of a dynamic texture.
  std::vector<std::vector<uint8_t>> cpu_;
  std::vector<uint8_t> mapScratch_;
  int32_t mappedSubresource_ = -1;
};

}  // namespace platform::gpu
