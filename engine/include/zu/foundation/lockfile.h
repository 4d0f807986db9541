#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/lockfile.h"

// An exclusive lock file by which threads and processes take turns on a shared file. Each thread
// uses its own object. The usual pattern: when directoryExists(path), call open() again and again,
// yielding between tries, until it succeeds; work; let the destructor close and delete the file.
class zuLockFile {
public:
  static constexpr size_t kPathCapacity = 512;

  // Keeps the absolute form of the (scheme) path; the lock is not held yet.
  explicit zuLockFile(const char* path);
  // Closes and deletes the file when the lock is held.
  ~zuLockFile();
  zuLockFile(const zuLockFile&) = delete;
  zuLockFile& operator=(const zuLockFile&) = delete;

  // Creates or opens the file for exclusive use; false while any other holder, in this process or
  // another, has it (and when this object holds it already).
  bool open();
  bool held() const { return handle_.held(); }
  const char* path() const { return path_; }

  // True when the directory part of the path names an existing directory.
  static bool directoryExists(const char* path);

private:
  char path_[kPathCapacity] = {};
  platform::os::LockFile handle_;
};

// A fixed 32-byte name. Names of up to 31 bytes are kept whole; longer names keep 29 bytes, a zero
// and the CRC-16 of the whole name (little-endian) so that long names sharing a prefix stay distinct.
struct zuShortName32 {
  char bytes[32] = {};

  // From at most `length` bytes of a zero-terminated name (size_t(-1): the whole name); a null name
  // leaves the field zero.
  void assign(const char* name, size_t length = size_t(-1));
  bool operator==(const zuShortName32& o) const;
};

// The high-resolution counter, 0 when it cannot be read, and its ticks per second.
int64_t zuGetPerformanceCounter();
int64_t zuGetPerformanceFrequency();
