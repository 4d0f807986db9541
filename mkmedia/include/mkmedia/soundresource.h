#pragma once

#include <memory>
#include <string>

#include "mkmedia/api.h"

namespace mk::sound {

// A sound's name; compared byte for byte.
using SoundResourceId = std::string;

// Where sound data comes from: the host's providers and the two below. Called on the library's
// file thread and task workers, so an implementation must tolerate any thread.
class MK_API ISoundResourceProvider {
public:
  ISoundResourceProvider() = default;
  ISoundResourceProvider(const ISoundResourceProvider&) {}
  ISoundResourceProvider& operator=(const ISoundResourceProvider&) { return *this; }
  // Byte size of the sound; 0 or less when this provider does not have it.
  virtual int getSize(const SoundResourceId& id) = 0;
  // Reads up to size bytes starting at byte offset of the sound; the count read, negative on error.
  virtual int readData(const SoundResourceId& id, int offset, unsigned char* buffer, int size) = 0;
  virtual ~ISoundResourceProvider() = default;
};

// Serves one block of memory for any id. With copy, a block of 1 byte or more is copied and owned.
// Reads copy from the start of the block (the offset is not used).
class MK_API SoundResourceProviderMemory : public ISoundResourceProvider {
public:
  SoundResourceProviderMemory(void* data, int size, bool copy);
  ~SoundResourceProviderMemory() override;
  SoundResourceProviderMemory(const SoundResourceProviderMemory&) = delete;
  SoundResourceProviderMemory& operator=(const SoundResourceProviderMemory&) = delete;
  int getSize(const SoundResourceId& id) override;
  int readData(const SoundResourceId& id, int offset, unsigned char* buffer, int size) override;

private:
  void* data_;
  int size_;
  bool owns_;
};

// Serves one file for any id, through the host's file hooks when installed. getSize is the file's
// size (a failed open gives its negative result); a read takes the whole file from its start.
class MK_API SoundResourceProviderFile : public ISoundResourceProvider {
public:
  explicit SoundResourceProviderFile(const char* path);
  int getSize(const SoundResourceId& id) override;
  int readData(const SoundResourceId& id, int offset, unsigned char* buffer, int size) override;

private:
  std::string path_;
};

}  // namespace mk::sound
