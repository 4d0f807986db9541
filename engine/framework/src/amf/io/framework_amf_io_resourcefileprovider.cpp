/*
 * Finds the bytes for a resource path, trying cheaper sources before dearer ones. provide looks
 * for the file itself, then a ".zstd" copy beside it, then a text source it can convert to a pack,
 * and finally the tool's cache. That cache is used directly while the entry's recorded
 * dependencies still match the disk; otherwise the tool is run, and a path it fails on is left
 * alone for a while. With probe set, the answer is the path of the data and not the data. Results
 * come back in a memory block that stays empty on failure.
 */
#include "zu/amf/resourcefileprovider.h"

#include <zstd.h>

#include <cstring>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/lockfile.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/md5.h"
#include "zu/foundation/process.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packfile.h"
#include "zu/pack/yamlserializer.h"

namespace zu::amf {

namespace {

constexpr size_t CAP = zuPath::kCapacity;

// Wall-clock time, for the retry deadlines. The millisecond clock below is the performance counter
// and serves for measuring waits and durations, so the two must not be mixed.
int64_t nowSeconds() { return platform::os::unixTimeNanoseconds() / 1000000000; }
int64_t nowMilliseconds() { return platform::os::performanceCounter() / 1000000; }

bool endsWithIgnoringCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && platform::os::equalsIgnoringAsciiCase(std::string_view(text + n - m, m), suffix);
}

// A block holding the zero-terminated text (alignment 1).
void textBlock(zuMemoryBuffer::Handle& out, const std::string& text) {
  zuMemoryBuffer::create(out, text.c_str(), uint32_t(text.size() + 1), 1);
}

void readWhole(zuMemoryBuffer::Handle& out, const std::string& path, uint8_t nullTerminate, uint32_t alignment) {
  // The alignment is raised to at least 16; a larger request is kept.
  zuFile::readImmediate_(out, path.c_str(), nullTerminate, alignment < 16 ? 16 : alignment);
}

void readCompressed(zuMemoryBuffer::Handle& out, const std::string& path, uint8_t nullTerminate,
                    uint32_t alignment) {
  out.reset();
  // The compressed bytes get a handle of their own, since decompress empties out before it reads
  // its input.
  zuMemoryBuffer::Handle raw;
  zuFile::readImmediate_(raw, path.c_str(), 0, 16);
  if (!raw) return;
  zuResourceFileProvider::decompress(out, raw->data(), raw->size(), nullTerminate, alignment);
}

// Copies bytes into a new block of their size (plus a zero byte with nullTerminate).
bool blockOf(zuMemoryBuffer::Handle& out, const void* data, size_t size, uint8_t nullTerminate, uint32_t alignment) {
  // The terminator counts as part of the block's size: 10 bytes with nullTerminate give a block of
  // 11.
  const size_t total = size + (nullTerminate ? 1 : 0);
  if (!zuMemoryBuffer::allocate(out, uint32_t(total), int(alignment ? alignment : 1))) return false;
  auto* bytes = static_cast<uint8_t*>(zuMemoryBuffer::lock(out));
  if (!bytes) {
    out.reset();
    return false;
  }
  if (size) std::memcpy(bytes, data, size);
  if (nullTerminate) bytes[size] = 0;
  zuMemoryBuffer::unlock(out);
  return true;
}

// A frame of unknown size: decompressed piece by piece, never past the largest block.
bool decompressStreaming(std::vector<uint8_t>& result, const void* data, size_t size) {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) return false;
  ZSTD_inBuffer input{data, size, 0};
  std::vector<uint8_t> chunk(ZSTD_DStreamOutSize());
  bool ok = true;
  // A nonzero value means "frame not finished". Starting with 1 makes empty input count as
  // truncated, since the loop then never runs.
  size_t last = 1;
  while (input.pos < input.size) {
    ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
    last = ZSTD_decompressStream(stream, &output, &input);
    if (ZSTD_isError(last)) {
      zuLogError("<zuResourceFileProvider> %s", ZSTD_getErrorName(last));
      ok = false;
      break;
    }
    // Checked before appending, so the result never grows past the limit, whatever the frame
    // expands to.
    if (result.size() + output.pos > zuMemoryBuffer::kMaxSize) {
      zuLogError("<zuResourceFileProvider> decompressed size exceeds %u", zuMemoryBuffer::kMaxSize);
      ok = false;
      break;
    }
    result.insert(result.end(), chunk.data(), chunk.data() + output.pos);
    if (output.pos == 0 && input.pos < input.size && last == 0) break;
  }
  // zstd returns 0 once a frame is completely decoded and flushed. Any other value after the last
  // input byte means the data stopped inside a frame.
  if (ok && last != 0) {
    zuLogError("<zuResourceFileProvider> %s", "truncated zstd frame");
    ok = false;
  }
  ZSTD_freeDStream(stream);
  return ok;
}

// The content size of every frame together; unknown when a frame does not record it.
unsigned long long wholeContentSize(const void* data, size_t size) {
  // Walks from frame to frame by their compressed lengths. Two frames holding 100 and 50 bytes
  // give 150.
  const auto* bytes = static_cast<const uint8_t*>(data);
  unsigned long long total = 0;
  while (size > 0) {
    const unsigned long long frame = ZSTD_getFrameContentSize(bytes, size);
    if (frame == ZSTD_CONTENTSIZE_ERROR || frame == ZSTD_CONTENTSIZE_UNKNOWN) return frame;
    const size_t length = ZSTD_findFrameCompressedSize(bytes, size);
    // A length of 0 would keep the loop on the same frame for ever, and one above size would make
    // the subtraction below wrap around.
    if (ZSTD_isError(length) || length == 0 || length > size) return ZSTD_CONTENTSIZE_ERROR;
    total += frame;
    bytes += length;
    size -= length;
  }
  return total;
}

// Hashes a normalized spelling of the path, so that "C:/Data/A.png" and "C:\data\a.png" share one
// cache entry. This spelling decides the directory names in the cache: changing it would make
// existing entries unreachable.
std::string digestName(const char* absolutePath) {
  std::string text(absolutePath);
  for (char& c : text) {
    if (c == '/') c = '\\';
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');   // bytes of multi-byte characters stay
  }
  zuMd5 md5(text.data(), text.size());
  uint8_t digest[16];
  md5.final(digest);
  return zuMd5ToHex(digest).str();
}

std::string cacheRoot() {
  char root[CAP];
  return zuPath::absolute(root, "cache://", sizeof root) ? std::string(root) : std::string();
}

std::string joined(const std::string& base, const char* name) {
  std::string out = base;
  // An empty base gets no separator: joining "" and "ab" gives "ab" and not "/ab", while "x" and
  // "x/" both give "x/ab".
  if (!out.empty() && out.back() != '/') out += '/';
  return out + name;
}

// The cache entry's ".lock" file, taken by exclusive creation as the tool does. A lock whose creator
// is gone, or older than a minute, is removed and taken again; waiting ends after kLockWaitMs.
class CacheLock {
public:
  explicit CacheLock(std::string path) : path_(std::move(path)) {}
  ~CacheLock() {
    // Only a lock this object took is removed. A waiter that gave up must leave the other holder's
    // file in place.
    if (held_) platform::os::removeFile(path_);
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

  bool take() {
    const int64_t start = nowMilliseconds();
    for (;;) {
      // The assignment is intended: it records ownership for the destructor and returns true.
      if (platform::os::createOwnedLockFile(path_)) return held_ = true;
      if (abandoned()) {
        zuLogWarn("<zuResourceFileProvider> removing an abandoned lock <%s>", path_.c_str());
        platform::os::removeFile(path_);
        // Tries again at once, without sleeping. Creation is exclusive, so if another process gets
        // in first, this one simply goes on waiting.
        continue;
      }
      if (nowMilliseconds() - start >= zuResourceFileProvider::kLockWaitMs) {
        zuLogWarn("<zuResourceFileProvider> lock not taken within %lld msec <%s>",
                  (long long)zuResourceFileProvider::kLockWaitMs, path_.c_str());
        return false;
      }
      // Other jobs get a turn first, then the thread sleeps for one millisecond so that the wait
      // does not spin.
      zuJobManager::yieldCurrent();
      platform::os::sleepNanoseconds(1000000);
    }
  }

private:
  bool abandoned() const {
    const auto status = platform::os::fileStatus(path_);
    if (!status) return false;   // gone meanwhile: the next try takes it
    const int pid = platform::os::lockFileOwner(path_);
    // A file without a readable owner gives no usable id, and only its age counts then.
    if (pid > 0 && !platform::os::processExists(pid)) return true;
    const int64_t ageMs = (platform::os::unixTimeNanoseconds() - status->modifiedUnixNanoseconds) / 1000000;
    return ageMs > zuResourceFileProvider::kAbandonedLockMs;
  }

  std::string path_;
  bool held_ = false;
};

// Logs the time of a tool-cache lookup when it ends: INFO from 500 ms, else DEBUG.
class LookupTimer {
public:
  // Only the pointer is kept, so the path has to outlive the timer.
  explicit LookupTimer(const char* path) : path_(path), start_(nowMilliseconds()) {}
  ~LookupTimer() {
    const int64_t ms = nowMilliseconds() - start_;
    zuLog(ms >= 500 ? zuLOG_INFO : zuLOG_DEBUG, "<zuFile::read> zuresprov get: %d msec (%s)", int(ms), path_);
  }
  LookupTimer(const LookupTimer&) = delete;
  LookupTimer& operator=(const LookupTimer&) = delete;

private:
  const char* path_;
  int64_t start_;
};

}  // namespace

zuResourceFileProvider::zuResourceFileProvider(bool enableTool)
    : zuResourceFileProvider(enableTool, zuProcess::toolkitDir()) {}

zuResourceFileProvider::zuResourceFileProvider(bool enableTool, const char* toolkitDir) {
  if (toolkitDir && *toolkitDir) toolkitDir_ = toolkitDir;
  // Asking for the tool is not enough: without a toolkit directory it stays off, and provide then
  // skips the tool cache altogether.
  toolEnabled_ = enableTool && !toolkitDir_.empty();
  if (!toolEnabled_) {
    zuLogDebug("<zuResourceFileProvider()> resprov = false");
    return;
  }
  const std::string root = cacheRoot();
  const char* arguments[] = {"resprov", "get", "--force", "--cache_dir", root.c_str()};
  // The command is waited for, so construction takes as long as it runs. Its outcome is not
  // examined.
  zuProcess::wait(zuProcess::startToolkitCommand(arguments, 5));
}

zuResourceFileProvider::~zuResourceFileProvider() = default;

// Decompresses into a new block whose size is known from the frame header, or by streaming when
// the header records none. The sizes are checked before anything is allocated. The input must not
// lie in the block out holds on entry, because out is emptied first.
zuMemoryBuffer::Handle& zuResourceFileProvider::decompress(zuMemoryBuffer::Handle& out, const void* data, size_t size,
                                                            uint8_t nullTerminate, uint32_t alignment) {
  out.reset();
  if (!data) return out;
  const unsigned long long recorded = ZSTD_getFrameContentSize(data, size);
  if (recorded == ZSTD_CONTENTSIZE_ERROR) {
    zuLogError("<zuResourceFileProvider> %s", "not a zstd frame");
    return out;
  }
  if (recorded == ZSTD_CONTENTSIZE_UNKNOWN) {
    std::vector<uint8_t> result;
    // The streaming limit covers the contents alone, so the room for the terminator is checked
    // here as well.
    if (!decompressStreaming(result, data, size) || result.size() + (nullTerminate ? 1 : 0) > zuMemoryBuffer::kMaxSize) {
      return out;
    }
    blockOf(out, result.data(), result.size(), nullTerminate, alignment);
    return out;
  }
  // The two special values, which are the largest of the type, have been dealt with above, so
  // adding one cannot wrap.
  if (recorded + (nullTerminate ? 1 : 0) > zuMemoryBuffer::kMaxSize) {
    zuLogError("<zuResourceFileProvider> original(%llu) is too large", recorded);
    return out;
  }
  // Every block of a frame takes at least three bytes and yields at most 128 KiB: a header that
  // claims more than the bytes can hold is corrupt, and nothing is allocated for it.
  if (recorded > (size / 3 + 1) * 131072ull) {
    // For 30 bytes of input the bound is (30 / 3 + 1) * 131072 = 1441792.
    zuLogError("<zuResourceFileProvider> original(%llu) cannot come from %zu bytes", recorded, size);
    return out;
  }
  // Further frames after the first make the whole larger than its header says.
  const unsigned long long whole = wholeContentSize(data, size);
  // Frames of 100 and 50 bytes have 100 in the first header but 150 in all, and are refused. When
  // the total cannot be determined, the decision is left to the decompression below.
  if (whole != ZSTD_CONTENTSIZE_ERROR && whole != ZSTD_CONTENTSIZE_UNKNOWN && whole != recorded) {
    zuLogError("<zuResourceFileProvider> decompress(%u) != original(%u)", unsigned(whole), unsigned(recorded));
    return out;
  }
  // Filled apart from out and moved there only at the end, so every early return leaves out empty
  // and no caller sees half-written data.
  zuMemoryBuffer::Handle block;
  const uint32_t total = uint32_t(recorded) + (nullTerminate ? 1 : 0);
  if (!zuMemoryBuffer::allocate(block, total, int(alignment ? alignment : 1))) return out;
  auto* bytes = static_cast<uint8_t*>(zuMemoryBuffer::lock(block));
  if (!bytes) return out;
  // The capacity passed is the recorded size without the terminator, so the decompressor cannot
  // write into that last byte.
  const size_t got = ZSTD_decompress(bytes, size_t(recorded), data, size);
  if (ZSTD_isError(got)) {
    zuLogError("<zuResourceFileProvider> %s", ZSTD_getErrorName(got));
    zuMemoryBuffer::unlock(block);
    return out;
  }
  if (got != recorded) {
    zuLogError("<zuResourceFileProvider> decompress(%u) != original(%u)", unsigned(got), unsigned(recorded));
    zuMemoryBuffer::unlock(block);
    return out;
  }
  if (nullTerminate) bytes[recorded] = 0;
  zuMemoryBuffer::unlock(block);
  out = std::move(block);
  return out;
}

// A digest beginning "3fa9" gives "<root>/3f/3fa9...": the first two digits form a directory
// level, which spreads the entries over up to 256 directories.
std::string zuResourceFileProvider::cacheDirectoryOf(const char* root, const char* absolutePath) {
  const std::string digest = digestName(absolutePath);
  return joined(joined(root, digest.substr(0, 2).c_str()), digest.c_str());
}

// Each step below runs only if those before it gave nothing. A probe skips the compressed copy and
// the conversion, as neither has a file of the plain contents to point to.
void zuResourceFileProvider::provide(zuMemoryBuffer::Handle& out, const char* path, uint8_t nullTerminate,
                                     uint32_t alignment, bool probe) {
  out.reset();
  if (!path || !*path) return;
  // An existing, non-empty file is the common case: a read is tried first, asking the size once.
  const bool present = probe ? zuFileGetSize(path) > 0
                             : zuFile::readIfPresent_(out, path, nullTerminate, alignment < 16 ? 16 : alignment) > 0;
  if (present) {
    if (probe) textBlock(out, path);
    return;
  }
  out.reset();
  if (!probe) {
    const std::string compressed = std::string(path) + ".zstd";
    if (zuFileExistsAsFile(compressed.c_str())) {
      readCompressed(out, compressed, nullTerminate, alignment);
      if (out) return;
    }
    const bool fromYaml = endsWithIgnoringCase(path, ".conf.zpk") || endsWithIgnoringCase(path, ".yaml.zpk") ||
                          endsWithIgnoringCase(path, ".zuibl.zpk") ||
                          endsWithIgnoringCase(path, ".zutimeline.zpk");
    const bool fromJson = !fromYaml && endsWithIgnoringCase(path, ".json.zpk");
    if (fromYaml || fromJson) {
      // Cuts the four characters of ".zpk", so "a.json.zpk" is made from "a.json". A timeline's
      // pack, which zuTimelinePiece asks for as "x.zutimeline.zpk", can in this way come from the
      // YAML text "x.zutimeline".
      const std::string source(path, std::strlen(path) - 4);
      zuMemoryBuffer::Handle text;
      if (zuFileExistsAsFile(source.c_str())) zuFile::readImmediate_(text, source.c_str(), 0, 16);
      // An empty or unconvertible source is no result, and the search goes on with the tool.
      if (text && text->size() > 0) {
        const char* chars = static_cast<const char*>(text->data());
        zuMemoryBuffer::Handle pack = fromYaml ? zuPackYamlSerializer::load(chars, text->size(), true)
                                               : zuPackJsonSerializer::load(chars, text->size(), true);
        if (pack && pack->size() > 0) {
          out = std::move(pack);
          return;
        }
      }
    }
  }
  if (toolEnabled_) {
    readFromToolCache(out, path, nullTerminate, alignment, probe);
    if (out && out->size() > 0) return;
    out.reset();
  }
  if (probe) {
    // With nothing found anywhere, a probe answers with the path it was asked about, so the caller
    // still gets a name.
    textBlock(out, path);
    return;
  }
  // The last resort is an ordinary read of the path, which also covers a file that exists but is
  // empty.
  readWhole(out, path, nullTerminate, alignment);
}

// Answers from a fresh cache entry if there is one, else runs the tool and takes its output.
// Leaves out empty on failure; provide then falls back to the path itself.
void zuResourceFileProvider::readFromToolCache(zuMemoryBuffer::Handle& out, const char* path, uint8_t nullTerminate,
                                               uint32_t alignment, bool probe) {
  out.reset();
  char scheme[CAP];
  if (!zuPath::toSchemePath(scheme, path, sizeof scheme) || std::strncmp(scheme, "ws://", 5) != 0) {
    // Only a warning: a path outside the workspace is still looked up.
    zuLogWarn("(outside wsroot) %s", path);
  }
  LookupTimer timer(path);

  const int64_t now = nowSeconds();
  const zuFileKey key = zuFileKey::of(path);
  {
    // The mutex guards just the table of retry times and is released before any file or process
    // work, so a slow tool run does not hold up other threads' lookups.
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    const auto found = retryAfter_.find(key);
    if (found != retryAfter_.end()) {
      if (now < found->second) {
        zuLogDebug("<zuResourceFileProvider::readImplement_> (not expired) %s", path);
        return;
      }
      // The wait is over: the entry goes, and this call tries again in full.
      retryAfter_.erase(found);
    }
  }

  const std::string root = cacheRoot();
  const std::string directory = cacheDirectoryOf(root.c_str(), path);
  if (zuPath::isDirectoryNative(directory.c_str())) {
    // The lock ends with this block, before the tool is started. The tool takes the same lock
    // file, so holding on to it would make the tool wait for this process.
    CacheLock lock(joined(directory, ".lock"));
    // If the lock cannot be had in time, the cache is passed over and the tool is asked.
    if (lock.take()) {
      const std::string plain = joined(directory, zuPath::fileName(path));
      const std::string compressed = plain + ".zstd";
      const bool havePlain = zuPath::isFileNative(plain.c_str());
      if (havePlain || zuPath::isFileNative(compressed.c_str())) {
        // The dependency list is named after the plain file even when only the compressed copy
        // exists: "a.png.zstd" goes with "a.png.d".
        if (dependenciesFresh((plain + ".d").c_str())) {
          // A fresh entry is never refilled, even when reading it fails.
          if (havePlain) {
            if (probe) {
              // A probe gets the location inside the cache, not the path it asked for.
              textBlock(out, plain);
            } else {
              readWhole(out, plain, nullTerminate, alignment);
              if (out && out->size() > 0) {
                zuLogDebug("<zuResourceFileProvider::readImplement_> cache hit! use <%s> for <%s>", plain.c_str(),
                           path);
              }
            }
          } else if (!probe) {
            readCompressed(out, compressed, nullTerminate, alignment);
            if (out) {
              zuLogDebug("<zuResourceFileProvider::readImplement_> cache hit! use <%s> for <%s>",
                         compressed.c_str(), path);
            }
          }
          return;
        }
      }
    }
  }

  // The path is absolute, so the tool never takes it for an option.
  std::vector<const char*> arguments = {"--coop", "resprov", "get", "--force", "--cache_dir", root.c_str()};
  // The option has to come before the path, which is the last argument.
  if (probe) arguments.push_back("--path");
  arguments.push_back(path);
  const std::string output = zuProcess::execute("zudo", arguments.data(), int(arguments.size()), false);
  if (!output.empty()) {
    if (!probe) {
      // What the tool prints is the resource itself and is taken byte for byte, with no line ends
      // trimmed.
      blockOf(out, output.data(), output.size(), nullTerminate, alignment < 16 ? 16 : alignment);
    } else {
      // The tool prints the path as a line.
      std::string line = output;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) textBlock(out, line);
    }
    if (out) return;
  }
  // Reached only when the tool gave nothing usable. The deadline counts from now, taken at the
  // start of the call, so the time spent on the lock and the tool is part of the wait.
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  retryAfter_[key] = now + kRetryAfterSeconds;
}

bool zuResourceFileProvider::dependenciesFresh(const char* listPath) const {
  // One set serves the whole recursion below and is new for each top-level check.
  std::set<std::string> visiting;
  return dependenciesFresh(listPath, visiting);
}

// Checks a dependency list and, through the ".d" files of its entries, the lists below it. False
// means the cache entry must not be used; one stale or malformed row is enough, and the answer
// passes straight up through all levels. Names stay in visiting after their check, so a list
// shared by several dependencies is read once.
bool zuResourceFileProvider::dependenciesFresh(const char* listPath, std::set<std::string>& visiting) const {
  if (!listPath || !zuPath::isFileNative(listPath)) return false;
  // A list that (through others) names itself again is being checked already.
  if (!visiting.insert(listPath).second) return true;
  zuMemoryBuffer::Handle bytes;
  zuFile::readImmediate_(bytes, listPath, 0, 16);
  zuPackFile list;
  list.assign(bytes.get());
  // A pack whose contents do not hold together cannot vouch for the entry.
  const bool isPack = bytes && bytes->size() >= 4 && std::memcmp(bytes->data(), "ZPK", 4) == 0;
  // The signature test covers four bytes, the three letters and the zero after them, which is why
  // at least four must be present.
  if (isPack && list.root().isok() && !list.root().validate()) return false;
  const zuPackVar rows = list.root().isDict() ? list.root().findValue(zuKey("rows")) : zuPackVar();
  // A list without rows names nothing that could have changed, so the entry counts as fresh.
  if (!rows.isList() && !rows.isArray()) return true;
  const int64_t count = rows.size();
  for (int64_t i = 0; i < count; ++i) {
    const zuPackVar row = rows.at(i);
    if (!row.isList() && !row.isArray()) return false;
    // The columns used are 1, the recorded time, and 2, the path. Column 0 has to exist but is not
    // looked at.
    if (row.size() < 3) return false;
    const zuPackVar recordedValue = row.at(1);
    const zuPackVar pathValue = row.at(2);
    if (!recordedValue.isFixed() || !pathValue.isString()) return false;
    // Dependency paths are UTF-8, which is also what the file system takes.
    const char* dependency = pathValue.string();
    if (!dependency) return false;
    const char* extension = zuPath::extension(dependency);
    if (extension && platform::os::equalsIgnoringAsciiCase(extension, ".exe")) {
      char relative[CAP];
      // A program is outside when the path from the toolkit directory to it starts with "..", is
      // still absolute or cannot be formed. With no toolkit directory set, every ".exe" counts as
      // outside.
      const bool outside = toolkitDir_.empty() ||
                           !zuPath::relative(relative, dependency, toolkitDir_.c_str(), sizeof relative) ||
                           std::strncmp(relative, "..", 2) == 0 || zuPath::isAbsolute(relative);
      if (outside) {
        zuLogWarn("ツールキット外のプログラムによるキャッシュデータを検出しましたが、これは無視されます。<%s>", dependency);
        return false;
      }
    }
    const uint32_t recorded = uint32_t(recordedValue.toInt());
    const uint32_t actual = uint32_t(zuPath::modificationTime(dependency));
    if (recorded != 0 || actual != 0) {
      // The smaller is taken from the larger, as these are unsigned and the other order would
      // wrap. Recorded 1000 against 1004 on disk differs by 4 and passes; against 1006 it differs
      // by 6 and makes the entry stale.
      const uint32_t difference = recorded > actual ? recorded - actual : actual - recorded;
      if (difference > 5) return false;
    }
    char absolute[CAP];
    if (zuPath::absolute(absolute, dependency, sizeof absolute)) {
      const std::string nested = std::string(absolute) + ".d";
      // A dependency without a ".d" file of its own is a leaf: its time alone decides.
      if (zuPath::isFileNative(nested.c_str()) && !dependenciesFresh(nested.c_str(), visiting)) return false;
    }
  }
  return true;
}

}  // namespace zu::amf
