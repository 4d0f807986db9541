#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

#include "platform/os/debug.h"
#include "platform/os/environment.h"
#include "zu/foundation/array.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stackbacktrace.h"
#include "zu/foundation/process.h"
#include "zu/foundation/socket.h"
#include "zu/foundation/textencoder.h"
#include "zu/fs/path.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

constexpr long kRotateAbove = 4 * 1024 * 1024;
constexpr int kMaxRotations = 49;
constexpr int kBacktraceFrames = 64;
constexpr int kBacktraceSkip = 3;
constexpr size_t kBacktraceText = 8192;
constexpr int kUdpRecordCapacity = 4096;
constexpr char kBacktraceBegin[] = ">>> BACKTRACE >>>\n";
constexpr char kBacktraceEnd[] = "<<< BACKTRACE <<<\n";

// Settings are read without a lock on every line; they change while no other thread logs.
std::atomic<int> threshold_s{zuLOG_INFO};
std::atomic<bool> fileOutput_s{false};
std::atomic<bool> udpOutput_s{false};
std::atomic<uint32_t> udpAddress_s{0};
std::atomic<int> udpPort_s{42819};
std::atomic<bool> consoleOutput_s{false};
std::atomic<int32_t> recordCounter_s{0};

// The sink is copied (one reference) under this lock and called outside it. Never destroyed: lines
// may still be logged while static objects go away at exit. Built in static storage rather than on
// the heap, so the exit's leak report does not count them.
std::atomic<bool> hasSink_s{false};
std::mutex& sinkMutex() {
  alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
  static std::mutex* mutex = new (storage) std::mutex;
  return *mutex;
}
zuLogSink& sinkSlot() {
  alignas(zuLogSink) static unsigned char storage[sizeof(zuLogSink)];
  static zuLogSink* sink = new (storage) zuLogSink;
  return *sink;
}

struct LogFile {
  std::mutex mutex;
  char path[512] = {};
  FILE* file = nullptr;
};
LogFile& logFile() {
  alignas(LogFile) static unsigned char storage[sizeof(LogFile)];
  static LogFile* file = new (storage) LogFile;
  return *file;
}

// A line logged while this thread writes the file (say, by the folder resolver) skips the file.
thread_local bool inFileWriter_t = false;

class FileWriterScope {
public:
  FileWriterScope() { inFileWriter_t = true; }
  ~FileWriterScope() { inFileWriter_t = false; }
};

bool exists(const char* path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool isFile(const char* path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// Fills file.path with "<workspace>/../logs/tov.log" and makes the folder; false when the workspace
// folder is unknown.
bool resolveLogPath(LogFile& file) {
  char folder[zuPath::kCapacity] = {};
  if (!zuPath::absolute(folder, "ws://../logs/", sizeof folder) || !folder[0]) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!zuPath::combine(file.path, folder, "tov.log", sizeof file.path)) {
    file.path[0] = 0;
    return false;
  }
  return true;
}

bool openLogFile(LogFile& file) {
  if (!resolveLogPath(file)) return false;
  file.file = std::fopen(file.path, "ab");
  if (!file.file) return false;
  char separator[81];
  std::memset(separator, '=', 79);
  separator[79] = '\n';
  separator[80] = 0;
  std::fputs(separator, file.file);
  return true;
}

void rotateLogFile(LogFile& file) {
  std::fclose(file.file);
  file.file = nullptr;
  char from[600];
  char to[600];
  for (int n = kMaxRotations; n >= 2; --n) {
    std::snprintf(to, sizeof to, "%s.%d", file.path, n);
    if (exists(to)) std::remove(to);
    std::snprintf(from, sizeof from, "%s.%d", file.path, n - 1);
    if (exists(from)) std::rename(from, to);
  }
  std::snprintf(to, sizeof to, "%s.%d", file.path, 1);
  std::rename(file.path, to);
  // When this fails the next line opens the file again.
  file.file = std::fopen(file.path, "wb");
}

void writeLogFile(int level, const char* text) {
  if (inFileWriter_t) return;
  FileWriterScope scope;
  LogFile& file = logFile();
  std::lock_guard<std::mutex> lock(file.mutex);
  if (!file.file && !openLogFile(file)) return;
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M.%S", &local);
  std::fprintf(file.file, "%s|%s|%s\n", stamp, zuLogFileLevelName(level), text);
  std::fflush(file.file);
  if (std::ftell(file.file) > kRotateAbove) rotateLogFile(file);
}

bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// "<host name>(a.b.c.d)", or "(windows)" when the name is unknown or names this machine only.
std::string hostDescription() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0] || !std::strcmp(name, "localhost") ||
      !std::strcmp(name, "127.0.0.1")) {
    return "(windows)";
  }
  const uint32_t address = ntohl(zuSocket::resolveIPv4(name));
  char text[64];
  std::snprintf(text, sizeof text, "%.40s(%u.%u.%u.%u)", name, (address >> 24) & 0xFF,
                (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

struct ProcessFacts {
  int pid;
  int rootPid;
  std::string program;
  std::string toolkitVersion;
  std::string host;
};

const ProcessFacts& processFacts() {
  static const ProcessFacts* facts = [] {
    auto* f = new ProcessFacts;
    f->pid = static_cast<int>(::getpid());
    f->rootPid = zuGetRootPid(f->pid);
    char program[zuPath::kCapacity] = {};
    f->program = zuPath::moduleFileName(program, sizeof program) ? program : "";
    const char* toolkitVersion = zuProcess::toolkitVersion();
    f->toolkitVersion = toolkitVersion ? toolkitVersion : "(standalone)";
    f->host = hostDescription();
    return f;
  }();
  return *facts;
}

void sendUdpRecord(int level, const char* text) {
  const ProcessFacts& facts = processFacts();
  zuLogRecord record;
  record.time = static_cast<uint32_t>(std::time(nullptr));
  record.level = zuLogUdpLevelName(level);
  record.message = text;
  record.name = facts.program.c_str();
  record.pid = facts.pid;
  record.rootPid = facts.rootPid;
  record.toolkitVersion = facts.toolkitVersion.c_str();
  record.host = facts.host.c_str();
  record.id = recordCounter_s.fetch_add(1) + 1;
  // Up to 4096 bytes stay inside the stream; a longer record (a backtrace block) moves to the heap.
  zuPackWriterInline<kUdpRecordCapacity, 16> datagram;
  zuLogWriteRecord(datagram, record);
  if (datagram.overflowed()) return;
  uint32_t address = udpAddress_s.load();
  if (address == 0) address = htonl(INADDR_LOOPBACK);
  zuSocket::sendUdp(address, udpPort_s.load(), datagram.data(), datagram.position());
}

bool sinkCopy(zuLogSink& out) {
  if (!hasSink_s.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(sinkMutex());
  out = sinkSlot();
  return static_cast<bool>(out);
}

__attribute__((noinline)) void deliverBacktrace(int level) {
  uint64_t frames[kBacktraceFrames] = {};
  const int count = zuStackBacktrace::capture(frames, kBacktraceFrames, kBacktraceSkip);
  char text[kBacktraceText];
  const size_t head = sizeof kBacktraceBegin - 1;
  std::memcpy(text, kBacktraceBegin, head + 1);
  zuStackBacktrace::format(frames, count, text + head, sizeof text - head - (sizeof kBacktraceEnd));
  const size_t used = std::strlen(text);
  std::snprintf(text + used, sizeof text - used, "%s", kBacktraceEnd);
  text[sizeof text - 1] = 0;

  if (fileOutput_s.load(std::memory_order_relaxed)) writeLogFile(zuLOG_DEBUG, text);
  if (udpOutput_s.load(std::memory_order_relaxed)) sendUdpRecord(zuLOG_DEBUG, text);
  zuLogSink sink;
  if (level >= threshold_s.load(std::memory_order_relaxed) && sinkCopy(sink)) sink(zuLOG_DEBUG, text);
}

}  // namespace

const char* zuLogUdpLevelName(int level) {
  if (level >= 800) return "CRITICAL";
  if (level >= zuLOG_ERROR) return "ERROR";
  if (level >= zuLOG_WARN) return "WARN";
  if (level >= zuLOG_INFO) return "INFO";
  if (level >= zuLOG_DEBUG) return "DEBUG";
  return "VERBOSE";
}

const char* zuLogFileLevelName(int level) {
  if (level >= zuLOG_ERROR) return "ERROR";
  if (level >= zuLOG_WARN) return "WARN";
  if (level >= zuLOG_INFO) return "INFO";
  return "DEBUG";
}

__attribute__((noinline)) void zuLogV(int level, const char* format, va_list args) {
  const bool toFile = fileOutput_s.load(std::memory_order_relaxed);
  const bool toUdp = udpOutput_s.load(std::memory_order_relaxed);
  const bool toSink = level >= threshold_s.load(std::memory_order_relaxed) &&
                      hasSink_s.load(std::memory_order_acquire);
  // A line that no output takes costs no formatting.
  if (!toFile && !toUdp && !toSink) return;

  // Formatted straight into the inline storage; only a longer line is measured and formatted again.
  zuArray<char, 256> buffer;
  char* text = buffer.data();
  const size_t inlineSize = buffer.capacity();
  va_list probe;
  va_copy(probe, args);
  const int n = format ? std::vsnprintf(text, inlineSize, format, probe) : -1;
  va_end(probe);
  if (n < 0) {
    // A format the formatter rejects is logged as it stands rather than lost.
    const char* raw = format ? format : "";
    const size_t size = std::strlen(raw) + 2;
    if (!buffer.reserve(size)) return;
    text = buffer.data();
    std::memcpy(text, raw, size - 1);
  } else if (size_t(n) + 2 > inlineSize) {
    // Two spare bytes: room for the line feed the sink receives.
    if (!buffer.reserve(size_t(n) + 2)) return;
    text = buffer.data();
    std::vsnprintf(text, size_t(n) + 2, format, args);
  }

  size_t length = std::strlen(text);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
  text[length] = 0;

  if (toFile) writeLogFile(level, text);
  if (toUdp) sendUdpRecord(level, text);
  zuLogSink sink;
  if (toSink && sinkCopy(sink)) {
    text[length] = '\n';
    text[length + 1] = 0;
    // The sink feeds the debugger output and the console, which read UTF-8: a Shift-JIS line (a
    // file name from old data, say) is converted for them.
    zuArray<char, 256> converted;
    if (zuTextEncoder::detectEncoding(text) == zuTextEncoder::CLASS_SJIS &&
        converted.reserve(zuTextEncoder::utf8CapacityForSJIS(length + 1)) &&
        zuTextEncoder::encodeSJIStoUTF8(converted.data(), text, converted.capacity())) {
      sink(level, converted.data());
    } else {
      sink(level, text);
    }
  }
  if (level >= zuLOG_ERROR) deliverBacktrace(level);
}

void zuLog(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zuLogV(level, format, args);
  va_end(args);
}

#define ZU_LOG_AT(name, level)         \
  void name(const char* format, ...) { \
    va_list args;                      \
    va_start(args, format);            \
    zuLogV(level, format, args);       \
    va_end(args);                      \
  }
ZU_LOG_AT(zuLogError, zuLOG_ERROR)
ZU_LOG_AT(zuLogWarn, zuLOG_WARN)
ZU_LOG_AT(zuLogNotice, zuLOG_NOTICE)
ZU_LOG_AT(zuLogInfo, zuLOG_INFO)
ZU_LOG_AT(zuLogDebug, zuLOG_DEBUG)
#undef ZU_LOG_AT

void zuSetLogSink(const zuLogSink& sink) {
  zuLogSink previous;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    previous = sinkSlot();
    sinkSlot() = sink;
    hasSink_s.store(static_cast<bool>(sink), std::memory_order_release);
  }
  // `previous` drops its reference here, outside the lock.
}

zuLogSink zuGetLogSink() {
  std::lock_guard<std::mutex> lock(sinkMutex());
  return sinkSlot();
}

void zuLogSetLevelThreshold(int threshold) { threshold_s.store(threshold); }
int zuLogLevelThreshold() { return threshold_s.load(); }
void zuLogSetFileOutput(bool on) { fileOutput_s.store(on); }
bool zuLogFileOutput() { return fileOutput_s.load(); }
void zuLogSetUdpOutput(bool on) { udpOutput_s.store(on); }
bool zuLogUdpOutput() { return udpOutput_s.load(); }
uint32_t zuLogUdpAddress() { return udpAddress_s.load(); }
int zuLogUdpPort() { return udpPort_s.load(); }

int zuLogSetUdpServer(const char* host, int port) {
  const uint32_t address = zuSocket::resolveIPv4(host);
  if (address != 0)
    udpAddress_s.store(address);
  else
    zuLogError("ホスト %s のIPが不明です", host ? host : "");
  if (port != 0) udpPort_s.store(port);
  return udpPort_s.load();
}

void zuLogSetConsoleOutput(int on) { consoleOutput_s.store(on != 0); }
bool zuLogConsoleOutput() { return consoleOutput_s.load(); }

void zuLogPrintDebugOutput(const char* text) {
  if (!text) return;
  platform::os::debuggerOutput(text);
  if (consoleOutput_s.load()) {
    std::fprintf(stdout, "%s", text);
    std::fflush(stdout);
  }
}

void zuLogClearFiles() {
  {
    FileWriterScope scope;
    LogFile& file = logFile();
    std::lock_guard<std::mutex> lock(file.mutex);
    if (file.file) {
      std::fclose(file.file);
      file.file = nullptr;
    }
    if (file.path[0] || resolveLogPath(file)) {
      if (exists(file.path)) std::remove(file.path);
      char rotated[600];
      for (int n = 1;; ++n) {
        std::snprintf(rotated, sizeof rotated, "%s.%d", file.path, n);
        if (!isFile(rotated)) break;
        std::remove(rotated);
      }
    }
  }
  zuLogNotice("ログファイルを削除しました");
}

int zuGetRootPid(int pid) {
  if (const auto value = platform::os::getEnvironment("zuROOT_PID")) {
    char* end = nullptr;
    errno = 0;
    const long root = std::strtol(value->c_str(), &end, 10);
    if (errno == 0 && end != value->c_str() && *end == 0 && root > 0 && processAlive(root))
      return static_cast<int>(root);
  }
  platform::os::setEnvironment("zuROOT_PID", std::to_string(pid).c_str());
  return pid;
}

void zuLogWriteRecord(zuPackStream& stream, const zuLogRecord& record) {
  zuPackFileHeaderWriter header(stream);
  {
    zuPackWriter writer(stream);
    zuPackWriter::DictScope root(writer);
    writer.writeKey("time");
    writer.writeUInt(record.time);
    writer.writeKey("level");
    writer.writeString(record.level);
    writer.writeKey("message");
    writer.writeString(record.message, zuPackEncoding::DETECT);
    writer.writeKey("name");
    writer.writeString(record.name);
    writer.writeKey("pid");
    writer.writeInt(record.pid);
    writer.writeKey("root_pid");
    writer.writeInt(record.rootPid);
    writer.writeKey("lang");
    writer.writeString(record.lang);
    writer.writeKey("toolkit_version");
    writer.writeString(record.toolkitVersion);
    writer.writeKey("host");
    writer.writeString(record.host);
    writer.writeKey("id");
    writer.writeInt(record.id);
  }
  header.finish();
}
