/*
 * Asks an engine texture for values that come back as packed memory blocks. Both readers make the
 * engine call, decode the block with readAnswer and then release it, on failure as well. Callers
 * get null or 0 instead of an error code.
 */
#include "game/menus/textureinfo.h"

#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"

namespace brisk::game {

namespace {

// The engine's answer to a property read or call: a block holding one packed value, which ends in
// the end marker a read of the value looks at.
bool readAnswer(tov::Memory* block, tovPackReadResult& read) {
  void* bytes = nullptr;
  if (block == nullptr || tovGetMemoryPointer(block, &bytes) != tovSUCCESS || bytes == nullptr) return false;
  // An empty block holds no value, so it is refused before the unpacking reads from it.
  if (tovGetMemorySize(block) == 0) return false;
  tovPackReadOne(bytes, &read);
  return true;
}

}  // namespace

zvkTextureData* TextureInfo::getInternalTexture(tovHandleData* texture) {
  if (texture == nullptr) return nullptr;
  zvkTextureData* native = nullptr;
  alignas(16) uint8_t argument[16] = {};
  // The method receives the address of the local variable as a 64-bit integer and writes the
  // texture pointer through it; the answer block only tells whether to trust that result.
  const unsigned long long address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&native));
  if (tovPackFormatWrite(argument, sizeof argument, "Q", address) < 0) return nullptr;
  tov::Memory* result = nullptr;
  if (tovCallPropertyMethod(texture, ".getInternalTexture", tovPackSkip(argument), &result) != tovSUCCESS) {
    if (result) tovMemoryRelease(result);
    return nullptr;
  }
  tovPackReadResult read{};
  const bool answered = readAnswer(result, read) && read.type != 255;
  if (result) tovMemoryRelease(result);
  return answered ? native : nullptr;
}

int64_t TextureInfo::integerProperty(tovHandleData* texture, const char* key) {
  if (texture == nullptr) return 0;
  tov::Memory* memory = nullptr;
  int64_t value = 0;
  tovPackReadResult read{};
  if (tovGetPropertyValue(texture, key, &memory) == tovSUCCESS && readAnswer(memory, read)) {
    if (read.type == 2) value = read.value.i;
    // The cast drops the fraction, so 255.9 becomes 255; other types leave value at 0.
    if (read.type == 4) value = static_cast<int64_t>(read.value.f);
  }
  if (memory) tovMemoryRelease(memory);
  return value;
}

int32_t TextureInfo::getWidth(tovHandleData* texture) { return int32_t(integerProperty(texture, ".textureWidth")); }

int32_t TextureInfo::getHeight(tovHandleData* texture) { return int32_t(integerProperty(texture, ".textureHeight")); }

}  // namespace brisk::game
