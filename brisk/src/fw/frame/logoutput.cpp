#include "brisk/fw/frame/logoutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "zu/foundation/log.h"

namespace brisk::fw {
namespace {

constexpr size_t kLineCapacity = 1024;

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

void toEngineLog(int level, const char* text) { zuLog(level, "%s", text); }

std::atomic<LogOutput> output_s{toEngineLog};

void printLevelled(int level, const char* format, va_list args) {
  char line[kLineCapacity];
  if (std::vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  std::lock_guard<std::mutex> lock(logMutex());
  output_s.load()(level, line);
}

bool isCharacterStart(unsigned char byte) { return byte < 0x80 || byte >= 0xC0; }

}  // namespace

#define BRISK_LOG_AT(name, level)      \
  void name(const char* format, ...) { \
    va_list args;                      \
    va_start(args, format);            \
    printLevelled(level, format, args); \
    va_end(args);                      \
  }
BRISK_LOG_AT(logPrintf, kLogDebug)
BRISK_LOG_AT(logPrintfWarn, kLogWarn)
BRISK_LOG_AT(logPrintfError, kLogError)
#undef BRISK_LOG_AT

void writeLogLines(const char* text) {
  if (!text) text = "";
  std::lock_guard<std::mutex> lock(logMutex());
  const LogOutput output = output_s.load();
  char piece[kLogPieceLimit + 1];
  const char* at = text;
  for (;;) {
    const char* lineEnd = std::strchr(at, '\n');
    size_t length = lineEnd ? size_t(lineEnd - at) : std::strlen(at);
    bool cut = false;
    if (length > size_t(kLogPieceLimit)) {
      // Back from byte 1008 to the start of the character holding it; a piece that has no
      // character start there is cut at 1008 itself, so every piece makes progress.
      size_t point = kLogPieceLimit;
      while (point > 0 && !isCharacterStart(static_cast<unsigned char>(at[point]))) --point;
      length = point > 0 ? point : size_t(kLogPieceLimit);
      cut = true;
    }
    std::memcpy(piece, at, length);
    piece[length] = '\0';
    output(kLogDebug, piece);
    if (cut) {
      at += length;
      continue;
    }
    if (!lineEnd || lineEnd[1] == '\0') break;
    at = lineEnd + 1;
  }
}

void setLogOutput(LogOutput output) { output_s.store(output ? output : toEngineLog); }
LogOutput logOutput() { return output_s.load(); }

}  // namespace brisk::fw
