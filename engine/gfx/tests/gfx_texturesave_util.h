#pragma once

// What the image-saving tests share: a texture's first level as the GPU holds it, a PNG file's pixels,
// and a stand-in copy task that records how it was set up.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/texturesave.h"

namespace gfx::testing {

// The bytes of the texture's first level, first layer.
inline std::vector<uint8_t> readBack(zuTexture* texture) {
  const zvkExtent3D extent{texture->getWidth(), texture->getHeight(), 1};
  std::vector<uint8_t> bytes(zvkGetFormatDataSize(texture->getFormat(), &extent, 1));
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &origin, &extent, uint32_t(bytes.size()), bytes.data()),
            zvkSUCCESS);
  return bytes;
}

// The PNG's pixels as RGBA bytes, and its size (empty when it cannot be read).
inline std::vector<uint8_t> pngPixels(const std::string& path, uint32_t& w, uint32_t& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  w = image.width;
  h = image.height;
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

inline std::vector<uint8_t> pngPixels(const std::string& path) {
  uint32_t w = 0, h = 0;
  return pngPixels(path, w, h);
}

// Records the source, variant and render-pass flag it is given; render is the stand-in's own.
class RecordingCopyTask : public zuTextureCopyTask {
public:
  void setSource(zuTexture* texture) override { source = texture; }
  void setVariant(uint32_t v) override { variant = int(v); }
  void setOwnRenderPass(bool own) override { ownRenderPass = own; }
  // The target's first colour texture, or null.
  static zuTexture* targetColour(zuFramebuffer* target) {
    return target && target->renderTargetGroup() ? target->renderTargetGroup()->colorAttachment(0) : nullptr;
  }

  zuTexture* source = nullptr;
  int variant = -1;
  bool ownRenderPass = false;
};

}  // namespace gfx::testing
