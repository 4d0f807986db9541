#include "zvk_serial.h"

#include <atomic>

#include "zvk_internal.h"

uint64_t zvkNextCreationSerial() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t zvkGetTextureSerial(const zvkTextureData* texture) { return texture ? texture->serial : 0; }

uint64_t zvkGetShaderSerial(const zvkShaderData* shader) { return shader ? shader->serial : 0; }
