/*
 * Formats each message and sends it to the debugger output, standard output and an optional sink
 * while the log is on.
 */
#include "mkmedia/src/sound/util/debuglog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/os/debug.h"

namespace mk::sound::debug {
namespace {

std::atomic<bool> gEnabled{false};
std::mutex gSinkMutex;
Sink gSink = nullptr;
void* gSinkContext = nullptr;

}  // namespace

void setEnabled(bool on) { gEnabled = on; }
bool enabled() { return gEnabled; }

void print(const char* format, ...) {
  if (!gEnabled) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::os::debuggerOutput(text);
  std::fputs(text, stdout);
  // Held through the sink call, so setSink returns only after a running call has ended; a sink
  // must not call print or setSink, which lock this mutex again.
  std::lock_guard lock(gSinkMutex);
  if (gSink) gSink(gSinkContext, text);
}

void setSink(Sink sink, void* context) {
  std::lock_guard lock(gSinkMutex);
  gSink = sink;
  gSinkContext = context;
}

}  // namespace mk::sound::debug
