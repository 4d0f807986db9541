#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::os {

// Writes every byte to `fd`, going on after interrupted or partial writes; false when the
// descriptor refuses. Only system calls, so signal handlers may use it.
inline bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace platform::os
