#pragma once

#include "platform/gpu/resource.h"

namespace platform::gpu {

class Texture;
class Buffer;

// Common part of the four view kinds: the viewed resource (held by a reference) and, for
// textures, the GL texture the view reads or writes: the resource's own name or a texture view
// of another format, type or range.
class View : public Object {
 public:
  Resource* resource() const { return resource_; }
  Texture* texture() const;   // null for buffer views
  Buffer* buffer() const;     // null for texture views
  uint64_t id() const { return id_; }

  uint32_t glTexture() const { return glTexture_; }
  uint32_t glTarget() const { return glTarget_; }
  uint32_t glFormat() const { return glFormat_; }
  Format format() const { return format_; }
  // Mip level inside glTexture(), and its layers: layerCount 0 for a plain 2D level, 1 for the one
  // layer firstLayer, ~0u for every layer (a layered target or image).
  uint32_t level() const { return level_; }
  uint32_t firstLayer() const { return firstLayer_; }
  uint32_t layerCount() const { return layerCount_; }
  // Byte range of a buffer view.
  uint32_t byteOffset() const { return byteOffset_; }
  uint32_t byteSize() const { return byteSize_; }

 protected:
  View(Device* device, Resource* resource);
  ~View() override;
  void labelGlObject() override;

 private:
  friend class Device;
  Resource* resource_;
  uint64_t id_;
  uint32_t glTexture_ = 0;
  bool ownsTexture_ = false;
  uint32_t glTarget_ = 0;
  uint32_t glFormat_ = 0;
  Format format_ = Format::UNKNOWN;
  uint32_t level_ = 0, firstLayer_ = 0, layerCount_ = 1;
  uint32_t byteOffset_ = 0, byteSize_ = 0;
};

}  // namespace platform::gpu
