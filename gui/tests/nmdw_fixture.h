#pragma once

// A windowless zvk instance shared by the drawing tests of the binary (a GL context is the slow part
// of each test), the read-back of what was drawn into its back buffer and its comparison with a
// reference picture.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/nutmeg/nmdwapi.h"
#include "zu/zvk/zvk.h"

namespace nutmeg::testing {

constexpr uint16_t kTargetWidth = 256;
constexpr uint16_t kTargetHeight = 144;

// The windowless instance of a back-buffer size, made on first use and kept for the binary (256 x 144
// unless given).
inline zvk::Instance* sharedInstance(uint16_t width = kTargetWidth, uint16_t height = kTargetHeight) {
  struct Holder {
    zvk::Instance* instance = nullptr;
    Holder(uint16_t w, uint16_t h) {
      zvkCreateInstanceArgs args{};
      args.code = zvkCREATE_INSTANCE_ARGS_CODE;
      args.format = static_cast<zvkFormat>(-2);
      args.width = w;
      args.height = h;
      zvkCreateInstance(&args, &instance);
    }
    ~Holder() {
      if (instance) zvkDestroyInstance(instance);
    }
  };
  static std::map<std::pair<uint16_t, uint16_t>, Holder> holders;
  return holders.try_emplace({width, height}, width, height).first->second.instance;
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

// The pixels of two frames of one size (bytes r, g, b, a; alpha is not compared) that have a channel
// more than 8 apart.
inline size_t countOffPixels(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& other) {
  size_t off = 0;
  for (size_t i = 0; i + 3 < rgba.size() && i + 3 < other.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) {
      if (std::abs(int(rgba[i + k]) - int(other[i + k])) > 8) {
        ++off;
        break;
      }
    }
  }
  return off;
}

// Compares a frame (bytes r, g, b, a; alpha is not compared) with the PNG at `path`: each channel
// within 8, at most `offShare` of the pixels off (0.5 % unless given). With QEL_UPDATE_GOLDEN=1 the frame
// is written there instead and the test fails.
inline void expectMatchesReference(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                   const std::string& path, double offShare = 1.0 / 200) {
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0) << path;
    // A rewrite never passes: look at the picture before committing it.
    ADD_FAILURE() << "QEL_UPDATE_GOLDEN: wrote " << path;
    return;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> reference(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, reference.data(), 0, nullptr), 0) << path;
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  ASSERT_EQ(reference.size(), rgba.size());
  const size_t off = countOffPixels(rgba, reference);
  EXPECT_LE(off, size_t(double(rgba.size() / 4) * offShare)) << off << " pixels differ from " << path;
}

// A pixel of a frame `width` wide (bytes r, g, b, a) as r, g, b.
inline std::array<int, 3> pixelAt(const std::vector<uint8_t>& rgba, uint32_t width, int x, int y) {
  const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
  return {p[0], p[1], p[2]};
}

// The drawing layer on the shared instance's own draw queue, drawing into its back buffer of the
// given size (256 x 144 unless given; 1280 x 540 keeps a 2560 x 1080 screen's aspect).
class RealDrawLayer {
 public:
  explicit RealDrawLayer(uint16_t width = kTargetWidth, uint16_t height = kTargetHeight)
      : instance_(sharedInstance(width, height)) {
    NmDwApi::initialize(instance_);
  }
  ~RealDrawLayer() { NmDwApi::finalize(); }
  RealDrawLayer(const RealDrawLayer&) = delete;
  RealDrawLayer& operator=(const RealDrawLayer&) = delete;

  // Submits what was drawn and reads the back buffer.
  std::vector<uint8_t> frame() {
    NmDwApi::flush();
    NmDwApi::waitAll();
    return readRgba(zvkGetSwapchainTexture(instance_));
  }

 private:
  zvk::Instance* instance_;
};

}  // namespace nutmeg::testing
