#pragma once

// A texture the scene baker made (a DDS image in the baked scenes' folder), for the rows that draw
// with the baker's images.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "qel_build_paths.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {

// The baked image `file` as a texture on the device, kept in `kept`; null when it cannot be read.
inline zuTexture* bakedTexture(zuDevice* device, const char* file, std::vector<zuGrab<zuTexture>>& kept) {
  std::ifstream in(std::filesystem::path(QEL_BAKED_SCENES_DIR) / file, std::ios::binary);
  const std::vector<uint8_t> dds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zuGrab<zuTexture> texture(new zuTexture);
  if (dds.empty() || !texture->createFromDDSMemory(device, dds.data(), uint32_t(dds.size()), 0, file)) return nullptr;
  kept.push_back(texture);
  return texture.get();
}

}  // namespace gfx::testing
