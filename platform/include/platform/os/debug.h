#pragma once

namespace platform::os {

// Debugger output: the text goes to the standard error stream as it stands (add your own line end).
// Safe to call from a signal handler.
void debuggerOutput(const char* text);

// True while a tracer (a debugger, strace) is attached to this process, as /proc/self/status
// tells. Safe to call from a signal handler.
bool debuggerAttached();

}  // namespace platform::os
