// The scene baker's images: the PNG and JPEG pixels of a model's textures as RGBA8, and the PNG and
// JPEG files of its procedural sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu/types.h"

namespace scenebake {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A texture's pixels from a PNG or a JPEG, the two kinds of image glTF names, refused when a side
// passes `largest` pixels: what is wrong with it, or nothing when it decoded.
std::string decodeImage(const unsigned char* bytes, size_t size, Image& img,
                        uint32_t largest = platform::gpu::kMaxTextureSize);

void writePng(const std::filesystem::path& path, const Image& img);

// A JPEG of the image (grey when asked), colours unsampled down so flat areas come back as they went in.
void writeJpeg(const std::filesystem::path& path, const Image& img, bool grey);

}  // namespace scenebake
