#include "menus/textureinfo.h"

#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"

namespace brisk::game {

zvkTextureData* TextureInfo::getInternalTexture(tovHandleData* texture) {
  if (texture == nullptr) return nullptr;
  zvkTextureData* native = nullptr;
  alignas(16) uint8_t argument[16] = {};
  const unsigned long long address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&native));
  if (tovPackFormatWrite(argument, sizeof argument, "Q", address) < 0) return nullptr;
  tov::Memory* result = nullptr;
  if (tovCallPropertyMethod(texture, ".getInternalTexture", tovPackSkip(argument), &result) != tovSUCCESS) {
    if (result) tovMemoryRelease(result);
    return nullptr;
  }
  bool answered = false;
  void* bytes = nullptr;
  if (result && tovGetMemoryPointer(result, &bytes) == tovSUCCESS && bytes) {
    tovPackReadResult read{};
    tovPackReadOne(bytes, &read);
    answered = read.type != 255;
  }
  if (result) tovMemoryRelease(result);
  return answered ? native : nullptr;
}

int64_t TextureInfo::integerProperty(tovHandleData* texture, const char* key) {
  if (texture == nullptr) return 0;
  tov::Memory* memory = nullptr;
  void* bytes = nullptr;
  int64_t value = 0;
  if (tovGetPropertyValue(texture, key, &memory) == tovSUCCESS && memory &&
      tovGetMemoryPointer(memory, &bytes) == tovSUCCESS && bytes) {
    tovPackReadResult read{};
    tovPackReadOne(bytes, &read);
    if (read.type == 2) value = read.value.i;
    if (read.type == 4) value = static_cast<int64_t>(read.value.f);
  }
  if (memory) tovMemoryRelease(memory);
  return value;
}

int32_t TextureInfo::getWidth(tovHandleData* texture) { return int32_t(integerProperty(texture, ".textureWidth")); }

int32_t TextureInfo::getHeight(tovHandleData* texture) { return int32_t(integerProperty(texture, ".textureHeight")); }

}  // namespace brisk::game
