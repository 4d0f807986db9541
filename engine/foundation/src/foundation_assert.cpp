#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

namespace {
zuAssertionHook hook_s;

bool debuggerAttached() {
  // A tracer in /proc/self/status stands for an attached debugger.
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  int tracer = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "TracerPid: %d", &tracer) == 1) break;
  }
  std::fclose(f);
  return tracer != 0;
}
}  // namespace

void zuAssertionFailure(const char* expression, const char* file, int line) {
  if (hook_s) {
    hook_s(expression, file, line);
    return;
  }
  zuLogError("%s(%d): <assertion failure> %s", file, line, expression);
  std::fflush(nullptr);
  if (debuggerAttached()) std::raise(SIGTRAP);
  throw std::runtime_error("assertion failure!!");
}

void zuRaiseAssert(const char* expression, const char* file, int line) {
  zuAssertionFailure(expression, file, line);
}

void zuSetAssertionHook(const zuAssertionHook& hook) { hook_s = hook; }
