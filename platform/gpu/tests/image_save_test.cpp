/*
 * Writes a small RGBA image with savePngRgba8 and checks that libpng reads the same pixels back,
 * then checks that unusable arguments are refused.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gpu/image_save.h"

namespace {

// Returns an empty vector and leaves width and height untouched if libpng cannot read the file.
// The format must be set before PNG_IMAGE_SIZE, which depends on it; a row stride of 0 asks for
// tightly packed rows.
std::vector<uint8_t> readPng(const std::string& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(ImageSave, PngRoundTripsRowsWithPadding) {
  // Two rows of two pixels, each row padded to 12 bytes.
  const uint8_t rows[24] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE,
                            9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
  // The process id keeps parallel runs from sharing a file.
  std::string path = ::testing::TempDir() + "image_save_" + std::to_string(getpid()) + ".png";
  // Each row has 8 bytes of pixels in a stride of 12, so 0xEE in the result would mean padding was
  // written.
  ASSERT_TRUE(platform::gpu::savePngRgba8(path.c_str(), 2, 2, rows, 12));
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> back = readPng(path, w, h);
  std::remove(path.c_str());
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(ImageSave, RefusesWhatCannotBeWritten) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(platform::gpu::savePngRgba8("/nonexistent-folder/x.png", 1, 1, pixel, 4));
  EXPECT_FALSE(platform::gpu::savePngRgba8(nullptr, 1, 1, pixel, 4));
  EXPECT_FALSE(platform::gpu::savePngRgba8("/tmp/x.png", 0, 1, pixel, 4));
}

}  // namespace
