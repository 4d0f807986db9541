#include "zu/foundation/stackbacktrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/stacktrace.h"

namespace {

bool isAllocatorFrame(const std::string& function) {
  return function.find("zuMemory") != std::string::npos || function.find("zuSystemMemory") != std::string::npos ||
         function.find("alloc") != std::string::npos;
}

}  // namespace

// Never inlined: the frames skipped count this one (a caller compiled with it would lose its own).
__attribute__((noinline)) int zuStackBacktrace::capture(uint64_t* addresses, int count, int skip) {
  if (!addresses || count <= 0) return 0;
  void* frames[128];
  if (count > 128) count = 128;
  // One more frame to skip: this function itself.
  const int n = platform::os::captureStack(frames, count, skip + 1);
  for (int i = 0; i < n; ++i) addresses[i] = reinterpret_cast<uintptr_t>(frames[i]);
  return n;
}

void zuStackBacktrace::format(const uint64_t* addresses, int count, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  size_t used = 0;
  bool written = false;
  for (int i = 0; addresses && i < count; ++i) {
    if (addresses[i] == 0) continue;
    const size_t address = size_t(addresses[i]);
    const platform::os::FrameInfo info = platform::os::describeFrame(reinterpret_cast<void*>(address));
    char line[1024];
    if (info.function.empty()) {
      std::snprintf(line, sizeof line, "0x%08zx\n", address);
    } else if (!written && isAllocatorFrame(info.function)) {
      continue;
    } else if (!info.file.empty()) {
      std::snprintf(line, sizeof line, "%s(%d) : 0x%08zx %s + 0x%x\n", info.file.c_str(), info.line, address,
                    info.function.c_str(), unsigned(info.lineDisplacement));
    } else {
      std::snprintf(line, sizeof line, "0x%08zx %s + 0x%x\n", address, info.function.c_str(),
                    unsigned(info.lineDisplacement));
    }
    const size_t length = std::strlen(line);
    if (used + length >= size) {
      std::snprintf(buffer + used, size - used, "...\n");
      break;
    }
    std::memcpy(buffer + used, line, length + 1);
    used += length;
    written = true;
  }
  buffer[size - 1] = 0;
}

int zuFormatTruncate(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return -1;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0 || size_t(n) >= size) {
    buffer[size - 1] = 0;
    return -1;
  }
  return n;
}
