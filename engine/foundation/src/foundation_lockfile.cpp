#include "zu/foundation/lockfile.h"

#include <atomic>
#include <cstring>

#include "platform/os/clock.h"
#include "zu/foundation/crc.h"
#include "zu/fs/path.h"

zuLockFile::zuLockFile(const char* path) {
  // The system takes UTF-8 paths, so the absolute path is already in its code page.
  if (!path || !zuPath::absolute(path_, path, sizeof path_)) path_[0] = '\0';
}

zuLockFile::~zuLockFile() { handle_.release(); }

bool zuLockFile::open() {
  if (path_[0] == '\0') return false;
  return handle_.acquire(path_);
}

bool zuLockFile::directoryExists(const char* path) {
  char absolute[kPathCapacity];
  char directory[kPathCapacity];
  if (!path || !zuPath::absolute(absolute, path, sizeof absolute)) return false;
  if (!zuPath::directory(directory, absolute, sizeof directory)) return false;
  return zuPath::isDirectoryNative(directory);
}

void zuShortName32::assign(const char* name, size_t length) {
  std::memset(bytes, 0, sizeof bytes);
  if (!name) return;
  const size_t copied = strnlen(name, length < sizeof bytes ? length : sizeof bytes);
  std::memcpy(bytes, name, copied);
  if (bytes[31] != 0) {
    const uint16_t crc = zuCrc16(name, strnlen(name, length), 0);
    bytes[29] = 0;
    bytes[30] = char(crc & 0xFF);
    bytes[31] = char(crc >> 8);
  }
}

bool zuShortName32::operator==(const zuShortName32& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }

int64_t zuGetPerformanceCounter() { return platform::os::performanceCounter(); }

int64_t zuGetPerformanceFrequency() {
  // Threads that ask first at the same moment each store the same value.
  static std::atomic<int64_t> frequency{0};
  int64_t f = frequency.load(std::memory_order_relaxed);
  if (f == 0) {
    f = platform::os::performanceFrequency();
    frequency.store(f, std::memory_order_relaxed);
  }
  return f;
}
