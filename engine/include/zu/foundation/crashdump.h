#pragma once

#include <cstddef>
#include <ctime>

#include "zu/foundation/api.h"

// The engine's crash handler. Once installed, a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// writes a text crash report (signal, registers, every thread's backtrace where possible, the memory
// map) to the user's desktop as "<program>-<label>-%Y%m%d_%H%M%S-<login>.dmp", tells the user where
// it is on the debugger output, logs the event, and lets the signal end the process. Nothing is
// written while a debugger is attached: the debugger handles the crash.
class zuCrashDump {
 public:
  static constexpr size_t kLabelCapacity = 128;  // 127 characters and the terminator

  // Part of the dump file name; cut to 127 bytes. Spaces become '_' in the name.
  static void setLabel(const char* label);
  static const char* label();

  // Installs the handler; later calls only refresh the file name's fixed part (folder, program).
  static void installFilter();
  static bool isFilterInstalled();

  // The dump file's path for a crash at `when` (local time): `folder`, '/', the program's file name
  // with the part from its last '.' replaced by '-' and the label (a program name without '.' gets
  // '-' and the label appended), the time as "-%Y%m%d_%H%M%S", '-' and the login name, ".dmp".
  // Spaces and '/' of the label and login name become '_'. False when it does not fit.
  static bool formatDumpPath(char* out, size_t size, const char* folder, const char* programName,
                             const char* label, const struct tm& when, const char* login);
};
