#pragma once

// The library's debug output. A message is formatted into 1024 bytes and, while the debug log is
// on (SoundManager::enableDebugLog), written to the debugger output (standard error) and to
// standard output. Tests can also read every enabled line through a sink.
namespace mk::sound::debug {

void setEnabled(bool on);
bool enabled();

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each enabled line as written; null clears it. For tests.
using Sink = void (*)(void* context, const char* text);
void setSink(Sink sink, void* context);

}  // namespace mk::sound::debug
