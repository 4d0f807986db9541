/*
 * Serves one sound's bytes either from a block of memory or from a file. Both providers ignore the
 * id and the offset, so a read starts at the sound's first byte. The file provider opens and
 * closes its handle within each call and keeps only the path between calls.
 */
#include <algorithm>
#include <cstring>

#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/soundresource.h"
#include "mkmedia/src/sound/resource/soundfile.h"

namespace mk::sound {

SoundResourceProviderMemory::SoundResourceProviderMemory(void* data, int size, bool copy)
    : data_(nullptr), size_(size), owns_(copy) {
  if (!copy) {
    // The block stays the caller's and must outlive this provider; the destructor frees only a
    // copy.
    data_ = data;
  } else if (size >= 1 && data) {
    data_ = SoundMemoryAllocator::allocMem(size, __FILE_NAME__, __LINE__);
    if (data_) std::memcpy(data_, data, size_t(size));
  }
}

SoundResourceProviderMemory::~SoundResourceProviderMemory() {
  if (owns_) SoundMemoryAllocator::freeMem(data_);
}

int SoundResourceProviderMemory::getSize(const SoundResourceId&) { return size_; }

int SoundResourceProviderMemory::readData(const SoundResourceId&, int, unsigned char* buffer, int size) {
  if (!data_ || !buffer || size < 1) return 0;
  const int n = std::min(size, size_);
  std::memcpy(buffer, data_, size_t(n));
  return n;
}

SoundResourceProviderFile::SoundResourceProviderFile(const char* path) : path_(path ? path : "") {}

int SoundResourceProviderFile::getSize(const SoundResourceId&) {
  const int handle = file::openSoundFile(path_.c_str());
  if (handle < 0) return handle;
  const int64_t end = file::seekSoundFile(handle, 0, SEEK_END);
  file::closeSoundFile(handle);
  // An end past 2147483647 does not fit the int result and gives -1.
  return end > 0x7FFFFFFF ? -1 : int(end);
}

int SoundResourceProviderFile::readData(const SoundResourceId&, int, unsigned char* buffer, int size) {
  const int handle = file::openSoundFile(path_.c_str());
  if (handle < 0) return handle;
  int done = 0;
  while (done < size) {
    // A read may return less than asked: with 1000 wanted and 600 read, the next one asks for 400
    // at buffer + 600.
    const int n = file::readSoundFile(handle, buffer + done, unsigned(size - done));
    // A file that ended early is an error too: the read must not wait for bytes that never come.
    if (n <= 0) {
      file::closeSoundFile(handle);
      return n < 0 ? n : -1;
    }
    done += n;
  }
  file::closeSoundFile(handle);
  return size;
}

}  // namespace mk::sound
