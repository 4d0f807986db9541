#pragma once

// Reading a child program's standard error in the process tests.

#include <poll.h>

#include <chrono>
#include <string>

#include "platform/os/process.h"

namespace brisk::fw::testing {

// Reads the child's standard error until `text` appears, the pipe ends or the time runs out; all
// that was read.
inline std::string readErrorUntil(platform::os::Process& process, const std::string& text, std::chrono::seconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{process.errorFd(), POLLIN, 0};
    if (poll(&ready, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    const ptrdiff_t n = process.readError(buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  return seen;
}

}  // namespace brisk::fw::testing
