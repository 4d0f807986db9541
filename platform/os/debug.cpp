#include "platform/os/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/write_all.h"

namespace platform::os {

void debuggerOutput(const char* text) {
  if (text == nullptr) return;
  writeAll(STDERR_FILENO, text, std::strlen(text));
}

bool debuggerAttached() {
  // Only system calls and a fixed buffer: the crash handler asks this too.
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  size_t used = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + used, sizeof buffer - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += size_t(n);
    if (used == sizeof buffer - 1) break;
  }
  close(fd);
  buffer[used] = '\0';
  const char* field = std::strstr(buffer, "\nTracerPid:");
  if (field == nullptr) return false;
  field += std::strlen("\nTracerPid:");
  while (*field == ' ' || *field == '\t') ++field;
  return *field >= '1' && *field <= '9';
}

}  // namespace platform::os
