#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"

// Engine log levels; 400 and above add a stack backtrace to the record. The host may log any value.
enum zuLogLevel : int {
  zuLOG_DEBUG = 100,
  zuLOG_INFO = 200,
  zuLOG_NOTICE = 250,
  zuLOG_WARN = 300,
  zuLOG_ERROR = 400,
};

// Each formatted line (trailing spaces and control bytes cut) goes to up to three outputs, each
// switched on its own: the workspace log file "tov.log" (every level), the UDP log record (every
// level) and the installed sink (levels at or above the threshold, with a line feed appended).
void zuLogV(int level, const char* format, va_list args);
ZU_API void zuLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zuLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Included after the log functions: the callback headers may check with zuASSERT, which logs.
#include "zu/foundation/callback.h"

// The sink: called on the logging thread, with no log lock held.
using zuLogSink = zuCallback<void(int level, const char* text)>;
// Replaces the sink (an empty callback removes it). To install one for a while, save zuGetLogSink()
// first and install it again afterwards. Not to be changed while other threads log.
void zuSetLogSink(const zuLogSink& sink);
zuLogSink zuGetLogSink();

// Process-wide settings. Start values: threshold 200, file output off, UDP output off, target
// loopback port 42819, console echo off.
void zuLogSetLevelThreshold(int threshold);
int zuLogLevelThreshold();
void zuLogSetFileOutput(bool on);
bool zuLogFileOutput();
// UDP records stay off unless switched on, and go to this machine (127.0.0.1) unless a server is set.
void zuLogSetUdpOutput(bool on);
bool zuLogUdpOutput();
// Resolves `host` (a non-zero result becomes the target; an unknown host keeps the old address and
// logs an error); a non-zero port becomes the target port. Returns the port now in force.
int zuLogSetUdpServer(const char* host, int port);
// The target address in network order (0: this machine) and port.
uint32_t zuLogUdpAddress();
int zuLogUdpPort();

// Console echo of zuLogPrintDebugOutput.
void zuLogSetConsoleOutput(int on);
bool zuLogConsoleOutput();
// Writes the text to the debugger output (standard error) and, with console echo on, to standard
// output. The runtime's sink calls it.
void zuLogPrintDebugOutput(const char* text);

// The log file is "ws://../logs/tov.log", opened at the first line written with file output on and
// rotated to "tov.log.1" ... "tov.log.49" when a line takes it past 4 MiB. zuLogClearFiles closes it
// and deletes it with its rotations "tov.log.1", "tov.log.2" ... up to the first number missing.
void zuLogClearFiles();

// The id of the first engine process of this process tree: the value of zuROOT_PID while that
// process lives; otherwise `pid`, which is then published in zuROOT_PID for child processes.
int zuGetRootPid(int pid);

// The fields of one UDP log record, in the order they are sent. Records go to the target address and
// port, one datagram each, from a socket of the logging thread.
struct zuLogRecord {
  uint32_t time = 0;               // seconds since 1970
  const char* level = "";          // "CRITICAL", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE"
  const char* message = "";        // as logged; Shift-JIS text is made UTF-8 when written
  const char* name = "";           // the program's file
  int pid = 0;
  int rootPid = 0;
  const char* lang = "c++";
  const char* toolkitVersion = "(standalone)";
  const char* host = "";
  int id = 0;                      // 1 for the first record of the process
};

class zuPackStream;
// Writes a record as its datagram: a binary pack with its 16-byte header whose root dictionary holds
// "time", "level", "message" (Shift-JIS converted to UTF-8), "name", "pid", "root_pid", "lang",
// "toolkit_version", "host" and "id", in this order.
void zuLogWriteRecord(zuPackStream& stream, const zuLogRecord& record);

// Level names of the two outputs.
const char* zuLogUdpLevelName(int level);
const char* zuLogFileLevelName(int level);
