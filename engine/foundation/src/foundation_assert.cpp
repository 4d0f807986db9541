/*
 * Reports a failed assertion: an installed hook replaces the whole default path, which logs, traps
 * under a debugger and throws.
 */
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "platform/os/debug.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

namespace {
zuAssertionHook hook_s;
}  // namespace

void zuAssertionFailure(const char* expression, const char* file, int line) {
  if (hook_s) {
    hook_s(expression, file, line);
    return;
  }
  zuLogError("%s(%d): <assertion failure> %s", file, line, expression);
  // Null flushes every open output stream, because the trap or an uncaught throw can end the
  // process with text still buffered.
  std::fflush(nullptr);
  if (platform::os::debuggerAttached()) std::raise(SIGTRAP);
  throw std::runtime_error("assertion failure!!");
}

void zuRaiseAssert(const char* expression, const char* file, int line) {
  zuAssertionFailure(expression, file, line);
}

void zuSetAssertionHook(const zuAssertionHook& hook) { hook_s = hook; }
