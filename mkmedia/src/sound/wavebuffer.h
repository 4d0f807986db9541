#pragma once

#include <cstdint>
#include <memory>

namespace mk::sound {

// A block of 16-bit samples shared between a decoder's output, the object that processes it and
// the mixer channel that queues it. Its memory comes from SoundMemoryAllocator.
class WaveBuffer {
public:
  // Null when the memory could not be had.
  static std::shared_ptr<WaveBuffer> create(int values);
  ~WaveBuffer();
  WaveBuffer(const WaveBuffer&) = delete;
  WaveBuffer& operator=(const WaveBuffer&) = delete;

  int16_t* data() { return data_; }
  const int16_t* data() const { return data_; }
  int capacity() const { return capacity_; }

private:
  WaveBuffer(int16_t* data, int capacity) : data_(data), capacity_(capacity) {}
  int16_t* data_;
  int capacity_;
};

using WaveBufferPtr = std::shared_ptr<WaveBuffer>;

}  // namespace mk::sound
