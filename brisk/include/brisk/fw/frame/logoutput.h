#pragma once

namespace brisk::fw {

// Levels of the framework's log lines.
enum LogLevel : int { kLogDebug = 100, kLogInfo = 200, kLogDisp = 250, kLogWarn = 300, kLogError = 400 };

// printf-style log lines: formatted into 1024 bytes (longer results are cut), one trailing line feed
// removed, handed whole to the log output. No level threshold applies here.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logPrintfWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logPrintfError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failure the player is told of (a dialog says so, or the program ends on it): logged at level 400
// as logPrintfError does and, while the log sink is off (the release build's quiet log, or before
// the configuration is read) and no test has the log output, also printed by the start-up printer,
// so that every build leaves the line.
void logPrintfFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a long text line by line at debug level: each piece runs to the next line feed, and a piece
// over 1008 bytes is cut at the start of the UTF-8 character holding byte 1008 (at byte 1008 itself
// when the piece has no character start before it). An empty text prints one empty piece.
constexpr int kLogPieceLimit = 1008;
void writeLogLines(const char* text);

// Where every line goes: the GUI layer's list of log slots unless replaced (tests capture lines
// here). Called under the log mutex, so lines of one call do not interleave with another thread's.
using LogOutput = void (*)(int level, const char* text);
void setLogOutput(LogOutput output);  // null restores the log slots
LogOutput logOutput();

// The log sink: the slot the program adds to the GUI layer's list at start. While the sink switch is
// on (the main frame turns it on from its configuration; off until then) each line goes to the engine
// log; otherwise it is dropped. One trailing line feed of a line is not passed on.
void addLogSinkSlot();  // once per process; later calls do nothing
void setLogSinkEnabled(bool on);
bool logSinkEnabled();
void logSink(int level, const char* text);
// Where the sink forwards: the engine log unless replaced (null restores it).
void setLogSinkTarget(LogOutput target);
// Where the sink sends each line after that as well: the remote debug link once the main frame has
// one (null: nowhere).
using LogLink = void (*)(const char* text);
void setLogSinkLink(LogLink link);

// The start-up printer, for lines written before the log is set up: the text is written once, to
// standard output when a console is attached (stdout is a terminal) or the program runs windowless,
// else to standard error. A UTF-8 text (not pure ASCII) loses a leading byte-order mark and is cut
// to 4095 bytes at a character boundary.
void setConsoleAttached(bool attached);
void setWindowless(bool windowless);
bool consoleAttached();
bool windowless();
void debugPrint(const char* text);

}  // namespace brisk::fw
