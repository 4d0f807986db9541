#pragma once

// What a loaded engine texture resource tells of itself through the engine's property interface:
// its native texture and its size.

#include <cstdint>

struct tovHandleData;
struct zvkTextureData;

namespace brisk::game {

struct TextureInfo {
  // The resource's zvk texture (its ".getInternalTexture" method writes it to the address it is
  // given); null when the call fails or the resource has none.
  static zvkTextureData* getInternalTexture(tovHandleData* texture);
  // ".textureWidth" and ".textureHeight": an integer as it is, a float truncated, 0 otherwise.
  static int32_t getWidth(tovHandleData* texture);
  static int32_t getHeight(tovHandleData* texture);
  // Any integer property read the same way.
  static int64_t integerProperty(tovHandleData* texture, const char* key);
};

}  // namespace brisk::game
