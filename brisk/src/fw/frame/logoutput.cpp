/*
 * Carries log text from the printf-style functions to one replaceable output, and from the GUI
 * log's slots to the engine log. A printed line is formatted into a fixed buffer and handed to the
 * output under one mutex. The default output emits it to the nutmeg slots, where the slot added by
 * addLogSinkSlot() calls logSink(), which passes it to the sink target and the optional link while
 * the sink is enabled. The settings are atomics, so they can be changed while other threads log.
 * debugPrint() stands apart and writes straight to stdout or stderr.
 */
#include "brisk/fw/frame/logoutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "brisk/fw/util/utf8.h"
#include "gui/nutmeg/nmlog.h"
#include "zu/foundation/log.h"

namespace brisk::fw {
namespace {

constexpr size_t kLineCapacity = 1024;

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

void toEngineLog(int level, const char* text) { zuLog(level, "%s", text); }

void toLogSlots(int level, const char* text) { nutmeg::NmLogEmit(nutmeg::NmLogLevel(level), text); }

std::atomic<LogOutput> output_s{toLogSlots};
std::atomic<LogOutput> sinkTarget_s{toEngineLog};
std::atomic<LogLink> sinkLink_s{nullptr};
std::atomic<bool> sinkEnabled_s{false};
std::atomic<bool> consoleAttached_s{false};
std::atomic<bool> windowless_s{false};

void sinkSlotFunction(nutmeg::NmLogLevel level, const char* text) { logSink(level, text); }

// The start-up printer's conversion buffer: the system's console and code page are UTF-8, so a
// UTF-8 text needs no conversion, only the bounds the printer always had.
constexpr size_t kStartupTextLimit = 4095;

std::mutex& startupMutex() {
  static std::mutex mutex;
  return mutex;
}

bool isPureAscii(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p >= 0x80) return false;
  return true;
}

// Valid UTF-8 up to the terminator; `limitAt` receives the length of the longest run of whole
// characters within the start-up limit.
bool isValidUtf8(const char* text, size_t& limitAt) {
  limitAt = 0;
  size_t at = 0;
  while (text[at]) {
    uint32_t codePoint;
    const int length = util::decodeUtf8(text + at, &codePoint);
    if (length <= 0) return false;
    at += size_t(length);
    // If characters end at bytes 4094 and 4097, the limit stays at 4094, so the cut never splits a
    // character.
    if (at <= kStartupTextLimit) limitAt = at;
  }
  return true;
}

void writeStartupText(const char* text, size_t length) {
  std::FILE* stream = consoleAttached_s.load() || windowless_s.load() ? stdout : stderr;
  std::fwrite(text, 1, length, stream);
  std::fflush(stream);
}

// vsnprintf cuts the text at 1023 bytes, and a format error gives an empty line. One trailing line
// feed is removed: "a\n\n" becomes "a\n".
void formatLine(char (&line)[kLineCapacity], const char* format, va_list args) {
  if (std::vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
}

// The mutex is held during the output call and is not recursive, so an output must not call
// logPrintf() or writeLogLines() on the same thread. logSink() takes no lock and can run inside
// this call.
void printLine(int level, const char* line) {
  std::lock_guard<std::mutex> lock(logMutex());
  output_s.load()(level, line);
}

void printLevelled(int level, const char* format, va_list args) {
  char line[kLineCapacity];
  formatLine(line, format, args);
  printLine(level, line);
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

void logPrintfFailure(const char* format, ...) {
  char line[kLineCapacity];
  va_list args;
  va_start(args, format);
  formatLine(line, format, args);
  va_end(args);
  printLine(kLogError, line);
  // With the sink on or another output set, printLine() has done the whole job. Otherwise the line
  // is repeated through debugPrint(), with a line feed added because formatLine() strips one.
  if (sinkEnabled_s.load() || output_s.load() != toLogSlots) return;
  debugPrint((std::string(line) + "\n").c_str());
}

void writeLogLines(const char* text) {
  if (!text) text = "";
  // One lock and one read of the output cover the whole text, so lines printed by other threads
  // cannot fall between its pieces.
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
      // If a three-byte character starts at byte 1007, the walk back stops there and the piece is
      // 1007 bytes long; the next piece begins with that character.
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
    // A final line feed adds no empty line: "a\n" gives one piece, while "a\n\nb" gives "a", ""
    // and "b". Empty text still gives one empty piece.
    if (!lineEnd || lineEnd[1] == '\0') break;
    at = lineEnd + 1;
  }
}

// Null restores the default, so the stored pointer can be called unchecked. The store takes no
// lock, so a line already being printed finishes with the old output.
void setLogOutput(LogOutput output) { output_s.store(output ? output : toLogSlots); }
LogOutput logOutput() { return output_s.load(); }

void addLogSinkSlot() {
  static std::once_flag once;
  // A second slot would make every GUI log line reach the sink twice. The slot may be added before
  // the sink is enabled, as logSink() checks the switch on each call.
  std::call_once(once, [] {
    nutmeg::NmRefCounted<nutmeg::NmSlot> slot(new nutmeg::NmSlotImpl(sinkSlotFunction));
    nutmeg::NmLogAddSlot(slot);
  });
}

void setLogSinkEnabled(bool on) { sinkEnabled_s.store(on); }
bool logSinkEnabled() { return sinkEnabled_s.load(); }
void setLogSinkTarget(LogOutput target) { sinkTarget_s.store(target ? target : toEngineLog); }
void setLogSinkLink(LogLink link) { sinkLink_s.store(link); }

void logSink(int level, const char* text) {
  if (!sinkEnabled_s.load() || !text) return;
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') {
    // The GUI layer's printers end their lines with a line feed; the engine log adds its own.
    const std::string line(text, length - 1);
    sinkTarget_s.load()(level, line.c_str());
    // The link is read once into a local, so clearing it on another thread cannot turn the pointer
    // null between the test and the call.
    if (const LogLink link = sinkLink_s.load()) link(line.c_str());
    return;
  }
  sinkTarget_s.load()(level, text);
  if (const LogLink link = sinkLink_s.load()) link(text);
}

void setConsoleAttached(bool attached) { consoleAttached_s.store(attached); }
void setWindowless(bool windowless) { windowless_s.store(windowless); }
bool consoleAttached() { return consoleAttached_s.load(); }
bool windowless() { return windowless_s.load(); }

void debugPrint(const char* text) {
  if (!text) return;
  size_t limitAt = 0;
  // ASCII and malformed text is written in full. The 4095-byte limit applies just to valid text
  // with multi-byte characters, since its boundaries are known.
  if (isPureAscii(text) || !isValidUtf8(text, limitAt)) {
    writeStartupText(text, std::strlen(text));
    return;
  }
  std::lock_guard<std::mutex> lock(startupMutex());
  if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    // The first limit counted the three bytes of the byte order mark, so it is measured again from
    // the new start.
    isValidUtf8(text, limitAt);
  }
  writeStartupText(text, limitAt);
}

}  // namespace brisk::fw
