#pragma once

// A windowless zvk instance shared by the drawing tests of the binary (a GL context is the slow part
// of each test), and the read-back of what was drawn into its back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "zu/zvk/zvk.h"

namespace nutmeg::testing {

constexpr uint16_t kTargetWidth = 256;
constexpr uint16_t kTargetHeight = 144;

inline zvk::Instance* sharedInstance() {
  struct Holder {
    zvk::Instance* instance = nullptr;
    Holder() {
      zvkCreateInstanceArgs args{};
      args.code = zvkCREATE_INSTANCE_ARGS_CODE;
      args.format = static_cast<zvkFormat>(-2);
      args.width = kTargetWidth;
      args.height = kTargetHeight;
      zvkCreateInstance(&args, &instance);
    }
    ~Holder() {
      if (instance) zvkDestroyInstance(instance);
    }
  };
  static Holder holder;
  return holder.instance;
}

// Reads a texture as bytes r, g, b, a (the back buffer's blue-first order turned round).
inline std::vector<uint8_t> readRgba(zvk::Texture* texture) {
  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  const uint32_t width = desc->extent.width, height = desc->extent.height;
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, uint32_t(pixels.size()), pixels.data()), zvkSUCCESS);
  if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB) {
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  }
  return pixels;
}

}  // namespace nutmeg::testing
