#pragma once

namespace brisk::fw {

// Levels of the framework's log lines.
enum LogLevel : int { kLogDebug = 100, kLogInfo = 200, kLogDisp = 250, kLogWarn = 300, kLogError = 400 };

// printf-style log lines: formatted into 1024 bytes (longer results are cut), one trailing line feed
// removed, handed whole to the log output. No level threshold applies here.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logPrintfWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logPrintfError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a long text line by line at debug level: each piece runs to the next line feed, and a piece
// over 1008 bytes is cut at the start of the UTF-8 character holding byte 1008 (at byte 1008 itself
// when the piece has no character start before it). An empty text prints one empty piece.
constexpr int kLogPieceLimit = 1008;
void writeLogLines(const char* text);

// Where every line goes: the engine log unless replaced. The GUI layer's log slots take this place
// once they exist; tests capture lines here. Called under the log mutex, so lines of one call do not
// interleave with another thread's.
using LogOutput = void (*)(int level, const char* text);
void setLogOutput(LogOutput output);  // null restores the engine log
LogOutput logOutput();

}  // namespace brisk::fw
