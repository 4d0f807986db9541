#include "mkmedia/src/theoraplayer/theorabuffer.h"

#include <climits>
#include <cstring>

#include "mkmedia/soundmemoryallocator.h"

namespace mk::theora {

uint8_t* allocatePictureBuffer(int64_t bytes, const char* file, int line) {
  constexpr int64_t kExtra = 256;
  if (bytes < 0 || bytes > int64_t(INT_MAX) - kExtra) return nullptr;
  auto* raw = static_cast<uint8_t*>(mk::sound::SoundMemoryAllocator::allocMem(int(bytes + kExtra), file, line));
  if (!raw) return nullptr;
  std::memset(raw, 0, size_t(bytes + kExtra));
  // At least one pointer's room before the aligned start; blocks are 16-byte aligned, so the
  // aligned start stays within the 256 extra bytes.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + 127) & ~uintptr_t(127);
  auto* aligned = reinterpret_cast<uint8_t*>(start);
  std::memcpy(aligned - sizeof(void*), &raw, sizeof raw);
  return aligned;
}

void freePictureBuffer(uint8_t* buffer) {
  if (!buffer) return;
  void* raw;
  std::memcpy(&raw, buffer - sizeof(void*), sizeof raw);
  mk::sound::SoundMemoryAllocator::freeMem(raw);
}

}  // namespace mk::theora
