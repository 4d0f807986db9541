#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform::os {

bool randomBytes(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  // Large requests may be served in parts, and a signal may interrupt the call.
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace platform::os
