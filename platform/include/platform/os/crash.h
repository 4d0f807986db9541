#pragma once

#include <cstddef>
#include <string>

namespace platform::os {

// What happened to a crash report, told to the settings' `reported` function.
struct CrashReportOutcome {
  int signal = 0;
  bool written = false;     // the whole report reached the file; a partial file has been removed
  const char* path = "";    // the report file asked for
};

struct CrashHandlerSettings {
  // The report file. When `choosePath` is given it is asked at crash time instead: it writes a
  // zero-terminated path into `path` and returns false to skip the report. Runs in the handler.
  std::string reportPath;
  bool (*choosePath)(char* path, size_t size, void* user) = nullptr;
  // Told the outcome once the report is closed or has failed, before the signal takes its course.
  void (*reported)(const CrashReportOutcome& outcome, void* user) = nullptr;
  void* user = nullptr;
};

// Handles SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate stack: writes a text report
// (signal, fault address, registers, the symbolised backtrace of the crashing thread and of the other
// threads that answer, the memory map), then restores the default action and raises the signal again,
// so the process still ends as the signal says. One crash is reported at a time; a second crashing
// thread waits for the first to end the process. Installing again replaces the settings.
bool installCrashHandler(const CrashHandlerSettings& settings);
// Puts back the handlers that were there before.
void uninstallCrashHandler();
bool crashHandlerInstalled();

// Alternate signal stacks are per thread: a thread whose stack may overflow calls this once so its
// overflow is reported too. The thread that installs the handler gets one automatically.
bool prepareThreadForCrashReports();

// The signal's usual name ("SIGSEGV"), or "signal" for one without a name here.
const char* signalName(int signal);

}  // namespace platform::os
