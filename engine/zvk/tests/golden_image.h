#pragma once

// Frames compared with reviewed reference images: RGBA PNG files kept in a test data folder. Each
// channel may be off by 8 on at most 0.5% of the pixels (llvmpipe is exact on one machine, not across
// machines). QEL_UPDATE_GOLDEN=1 writes the reference anew and fails, so the new picture is reviewed.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zvk::testing {

inline bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

inline bool readPng(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  w = image.width;
  h = image.height;
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// Compares the frame's colours (its alpha is ignored) with the reference at `path`; a frame too far
// off is left as /tmp/<name> to look at.
inline void compareWithReference(std::vector<uint8_t> pixels, uint32_t width, uint32_t height, const std::string& path,
                                 const char* name) {
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(writePng(path, pixels, width, height)) << path;
    FAIL() << "reference written: " << path;
  }
  std::vector<uint8_t> reference;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(readPng(path, reference, w, h)) << path;
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int(pixels[i + k]) - int(reference[i + k])) > 8) {
        ++off;
        break;
      }
  EXPECT_LE(off, size_t(width * height / 200)) << name;
  if (off > size_t(width * height / 200)) writePng(std::string("/tmp/") + name, pixels, width, height);
}

}  // namespace zvk::testing
