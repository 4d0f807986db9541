/*
 * Allocates and frees the sample block that a shared WaveBuffer owns.
 */
#include "mkmedia/src/sound/wavebuffer.h"

#include "mkmedia/soundmemoryallocator.h"

namespace mk::sound {

std::shared_ptr<WaveBuffer> WaveBuffer::create(int values) {
  // At the limit of 2^29 values the size is 2^30 bytes, so values * 2 cannot overflow an int.
  if (values <= 0 || values > (1 << 29)) return nullptr;
  auto* data = static_cast<int16_t*>(SoundMemoryAllocator::allocMem(values * 2, __FILE_NAME__, __LINE__));
  if (!data) return nullptr;
  return std::shared_ptr<WaveBuffer>(new WaveBuffer(data, values));
}

WaveBuffer::~WaveBuffer() { SoundMemoryAllocator::freeMem(data_); }

}  // namespace mk::sound
