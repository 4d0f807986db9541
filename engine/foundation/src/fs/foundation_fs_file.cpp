#include "zu/fs/file.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/os/file.h"
#include "zu/foundation/log.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace {

constexpr size_t FILE_CAP = zuPath::kCapacity;

// Filled before the engine is used and only read afterwards.
zuFileHooks hooks_s;
bool hooksInstalled_s = false;

FILE* asFile(zuFileHandle file) { return static_cast<FILE*>(file); }

// The installed table, or null while the system serves the primitives.
const zuFileHooks* currentHooks() { return hooksInstalled_s ? &hooks_s : nullptr; }

zuFileHandle openRead(const zuFileHooks* hooks, const char* path) {
  if (!path || !*path) return nullptr;
  if (hooks) return hooks->open(hooks->context, path);
  FILE* file = platform::os::openFile(path, "rb");
  if (file) posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

void closeFile(const zuFileHooks* hooks, zuFileHandle file) {
  if (!file) return;
  if (hooks) {
    hooks->close(hooks->context, file);
  } else {
    std::fclose(asFile(file));
  }
}

int64_t readBytes(const zuFileHooks* hooks, zuFileHandle file, void* destination, uint64_t count) {
  if (!file) return -1;
  if (!destination && count > 0) return -1;
  if (!hooks) return int64_t(std::fread(destination, 1, count, asFile(file)));
  // The host reads at most 4 GiB - 1 per call.
  int64_t total = 0;
  auto* bytes = static_cast<uint8_t*>(destination);
  while (count > 0) {
    const uint32_t chunk = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
    const int64_t got = hooks->read(hooks->context, file, bytes + total, chunk);
    if (got <= 0) return total > 0 ? total : got;
    total += got;
    count -= uint64_t(got);
    if (uint64_t(got) < chunk) break;
  }
  return total;
}

bool seekFile(const zuFileHooks* hooks, zuFileHandle file, uint64_t offset) {
  if (!file) return false;
  if (hooks) {
    if (offset > 0xFFFFFFFFu) return false;
    hooks->seek(hooks->context, file, uint32_t(offset), 0);
    return true;
  }
  if (offset > uint64_t(std::numeric_limits<off_t>::max())) return false;
  return fseeko(asFile(file), off_t(offset), SEEK_SET) == 0;
}

// The text of a provider's probe answer, "" when there is none.
std::string probeText(const zuMemoryBuffer::Handle& answer) {
  if (!answer || !answer->data()) return {};
  const char* text = static_cast<const char*>(answer->data());
  return std::string(text, strnlen(text, answer->size()));
}

// The system path of a file that the installed provider says stands in for the resolved path, or "".
// Only an answer naming an existing file counts: a provider may answer every probe with a path.
std::string standInFor(const char* resolved) {
  zuFileProvider* provider = zuFileProvider::instance();
  if (!provider) return {};
  zuMemoryBuffer::Handle answer;
  provider->provide(answer, resolved, 0, 16, true);
  const std::string text = probeText(answer);
  if (text.empty()) return {};
  char standIn[FILE_CAP];
  if (!zuPath::absolute(standIn, text.c_str(), sizeof standIn)) return {};
  return zuFileExistsAsFile(standIn) ? std::string(standIn) : std::string();
}

bool endsWithSeparator(const char* path) {
  const size_t n = std::strlen(path);
  return n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\');
}

bool createDirectoryAt(const char* path, int depth) {
  char resolved[FILE_CAP];
  if (!zuPath::absolute(resolved, path, sizeof resolved)) return false;
  if (zuPath::isDirectory(resolved)) return true;
  // A path that does not shrink towards the root would recurse for ever.
  if (depth > 128) return false;
  char parent[FILE_CAP + 4];
  std::snprintf(parent, sizeof parent, endsWithSeparator(resolved) ? "%s.." : "%s/..", resolved);
  if (!createDirectoryAt(parent, depth + 1)) return false;
  std::string folder = resolved;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return platform::os::createDirectory(folder);
}

}  // namespace

// ---- host file functions

bool zuFileHooks::install(const zuFileHooks& hooks) {
  if (!hooks.open || !hooks.close || !hooks.read || !hooks.seek || !hooks.size || !hooks.exists ||
      !hooks.isDirectory) {
    zuLogError("ファイルAPI設定が不正です");
    return false;
  }
  hooks_s = hooks;
  hooksInstalled_s = true;
  return true;
}

void zuFileHooks::uninstall() {
  hooks_s = zuFileHooks();
  hooksInstalled_s = false;
}

bool zuFileHooks::installed() { return hooksInstalled_s; }

// ---- primitives

zuFileHandle zuFileOpenRead(const char* path) { return openRead(currentHooks(), path); }

void zuFileClose(zuFileHandle file) { closeFile(currentHooks(), file); }

int64_t zuFileReadBytes(zuFileHandle file, void* destination, uint64_t count) {
  return readBytes(currentHooks(), file, destination, count);
}

bool zuFileSeek(zuFileHandle file, uint64_t offset) { return seekFile(currentHooks(), file, offset); }

int64_t zuFileGetSize(const char* path) {
  if (!path || !*path) return -1;
  if (hooksInstalled_s) {
    const uint64_t size = hooks_s.size(hooks_s.context, path);
    if (size != 0) return size > uint64_t(std::numeric_limits<int64_t>::max()) ? -1 : int64_t(size);
    return hooks_s.exists(hooks_s.context, path) ? 0 : -1;
  }
  // A folder has no contents to read: it counts as missing.
  const auto status = platform::os::fileStatus(path);
  if (!status || status->isDirectory) return -1;
  return status->size;
}

bool zuFileExistsAsFile(const char* path) {
  if (!path || !*path) return false;
  if (hooksInstalled_s) return hooks_s.exists(hooks_s.context, path);
  return zuPath::isFileNative(path);
}

bool zuFileIsDirectory(const char* path) {
  if (!path || !*path) return false;
  if (hooksInstalled_s) return hooks_s.isDirectory(hooks_s.context, path);
  return zuPath::isDirectoryNative(path);
}

// ---- streams

zuFileStream::~zuFileStream() { closeFile(viaHooks_ ? &hooks_ : nullptr, file_); }

bool zuFileStream::seek(uint64_t offset) { return seekFile(viaHooks_ ? &hooks_ : nullptr, file_, offset); }

int64_t zuFileStream::read(void* destination, int32_t count) {
  if (!file_ || count <= 0) return 0;
  const int64_t got = readBytes(viaHooks_ ? &hooks_ : nullptr, file_, destination, uint64_t(count));
  return got < 0 ? 0 : got;
}

// ---- whole files

zuMemoryBuffer::Handle& zuFile::readImmediate_(zuMemoryBuffer::Handle& out, const char* absolutePath,
                                               uint8_t nullTerminate, uint32_t alignment) {
  if (readIfPresent_(out, absolutePath, nullTerminate, alignment) < 0 && absolutePath && *absolutePath)
    zuLogWarn("<zuFile::readImmediate_> file is not found. <%s>", absolutePath);
  return out;
}

int64_t zuFile::readIfPresent_(zuMemoryBuffer::Handle& out, const char* absolutePath, uint8_t nullTerminate,
                               uint32_t alignment) {
  out.reset();
  if (!absolutePath || !*absolutePath) return -1;
  const int64_t size = zuFileGetSize(absolutePath);
  if (size < 0) return -1;
  const uint64_t bufferSize = uint64_t(size) + (nullTerminate ? 1 : 0);
  if (bufferSize > zuMemoryBuffer::kMaxSize) {
    zuLogError("<zuFile::readImmediate_> file is too large. <%s> size = %lld", absolutePath, (long long)size);
    return size;
  }
  // One table serves the whole read, even if another is installed meanwhile.
  zuFileHooks snapshot;
  const zuFileHooks* hooks = nullptr;
  if (const zuFileHooks* installed = currentHooks()) {
    snapshot = *installed;
    hooks = &snapshot;
  }
  zuFileHandle file = openRead(hooks, absolutePath);
  if (!file) return size;

  zuMemoryBuffer::Handle buffer;
  if (!zuMemoryBuffer::allocate(buffer, uint32_t(bufferSize), int(alignment))) {
    closeFile(hooks, file);
    return size;
  }
  auto* bytes = static_cast<uint8_t*>(zuMemoryBuffer::lock(buffer));
  if (!bytes) {
    closeFile(hooks, file);
    return size;
  }
  const int64_t got = size > 0 ? readBytes(hooks, file, bytes, uint64_t(size)) : 0;
  closeFile(hooks, file);

  if (got == size) {
    if (nullTerminate) bytes[size] = 0;
    zuMemoryBuffer::unlock(buffer);
    zuLogDebug("<zuFile::readImmediate_> file loaded. <%s> size = %lld", absolutePath, (long long)size);
    out = std::move(buffer);
    return size;
  }
  zuLogError("ファイル読み込みエラー<%s> %lld != %lld", absolutePath, (long long)size, (long long)got);
  zuMemoryBuffer::unlock(buffer);
  return size;  // the buffer goes with its handle, unlocked
}

std::unique_ptr<zuFileStream> zuFile::openStream(const char* path) {
  if (!exists(path)) return nullptr;
  char resolved[FILE_CAP];
  if (!zuPath::absolute(resolved, path, sizeof resolved)) return nullptr;
  std::string target = resolved;
  if (!zuFileExistsAsFile(resolved)) target = standInFor(resolved);
  if (target.empty() || !zuFileExistsAsFile(target.c_str())) return nullptr;

  std::unique_ptr<zuFileStream> stream(new zuFileStream());
  if (const zuFileHooks* hooks = currentHooks()) {
    stream->hooks_ = *hooks;
    stream->viaHooks_ = true;
  }
  stream->file_ = openRead(stream->viaHooks_ ? &stream->hooks_ : nullptr, target.c_str());
  if (!stream->file_) return nullptr;
  return stream;
}

bool zuFile::exists(const char* path) {
  if (!path || !*path) return false;
  char resolved[FILE_CAP];
  if (!zuPath::absolute(resolved, path, sizeof resolved)) return false;
  if (zuFileExistsAsFile(resolved)) return true;
  return !standInFor(resolved).empty();
}

bool zuFile::remove(const char* path) {
  if (!path || !*path) return false;
  char resolved[FILE_CAP];
  if (!zuPath::absolute(resolved, path, sizeof resolved)) return false;
  return zuPath::isFileNative(resolved) && platform::os::removeFile(resolved);
}

// ---- path-level queries

int64_t zuPath::fileSize(const char* path) {
  char resolved[FILE_CAP];
  if (!path || !absolute(resolved, path, sizeof resolved)) return -1;
  return zuFileGetSize(resolved);
}

int64_t zuPath::modificationTime(const char* path) {
  char resolved[FILE_CAP];
  if (!path || !absolute(resolved, path, sizeof resolved)) return 0;
  const auto status = platform::os::fileStatus(resolved);
  return status ? status->modifiedUnixNanoseconds / 1000000000 : 0;
}

bool zuPath::isFile(const char* path) {
  if (!path || !*path || endsWithSeparator(path)) return false;
  char resolved[FILE_CAP];
  if (!absolute(resolved, path, sizeof resolved)) return false;
  return zuFileExistsAsFile(resolved);
}

bool zuPath::isDirectory(const char* path) {
  char resolved[FILE_CAP];
  if (!path || !absolute(resolved, path, sizeof resolved)) return false;
  return zuFileIsDirectory(resolved);
}

bool zuPath::isFileNative(const char* path) { return path && *path && platform::os::isFile(path); }

bool zuPath::isDirectoryNative(const char* path) { return path && *path && platform::os::isDirectory(path); }

bool zuPath::createDirectory(const char* path) {
  if (!path || !*path) return false;
  return createDirectoryAt(path, 0);
}
