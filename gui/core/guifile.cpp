/*
 * Reads a file whole through the current access on open, then serves reads and seeks from memory.
 * Every handle sits in a cache keyed by path, and handles of one key share a buffer while keeping
 * their own position and error. The layer owns the handles: close or shutdown frees them. One
 * mutex guards the cache and the handles, a second the creation and destruction of the state, and
 * a third the built-in access's table of open files. readWhole bypasses the cache and gives the
 * caller a blob of its own.
 */
#include "gui/core/guifile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "gui/nutmeg/nmmemory.h"
#include "platform/os/file.h"
#include "zu/foundation/memory.h"

namespace mk::gui {

// One reader's view of a file. The buffer is shared with other handles of the same key and lives
// until the last of them goes; position and error belong to this handle alone.
struct GuiFile {
  int32_t position = 0;
  std::shared_ptr<std::vector<unsigned char>> buffer;
  int16_t error = 0;
  bool font = false;
};

namespace {

// '\' becomes '/', and a separator that follows another is dropped, but at the start.
std::string collapseSeparators(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    // "a//b" becomes "a/b", while "///a" becomes "//a": only index 1 is exempt, so a third
    // separator is dropped.
    if (c == '/' && i != 1 && !out.empty() && out.back() == '/') continue;  // a leading "//" stays
    out.push_back(c);
  }
  return out;
}

// Looks for the extension anywhere in the path and in lower case only. The result decides whether
// open keys the file by its full path and whether close keeps it cached.
bool isFontPath(std::string_view path) {
  for (const char* extension : {".ttc", ".ttf", ".otc", ".otf"}) {
    if (path.find(extension) != std::string_view::npos) return true;
  }
  return false;
}

// A multimap, because each open adds its own entry even when the key is already there. The access
// is borrowed and null stands for the built-in one.
struct LayerState {
  std::mutex lock;
  IGuiFileAccess* access = nullptr;
  std::multimap<std::string, GuiFile*> cache;
};

std::mutex stateLock_s;  // guards creation and destruction of the state
LayerState* state_s = nullptr;

LayerState& state() {
  std::lock_guard<std::mutex> guard(stateLock_s);
  if (state_s == nullptr) state_s = new LayerState;
  return *state_s;
}

// Called with the state's lock held, since setAccess may change the pointer.
IGuiFileAccess& currentAccess(LayerState& s) {
  return s.access ? *s.access : static_cast<IGuiFileAccess&>(GuiOsFileAccess::instance());
}

// Reads the file whole into a buffer of the size its end seek reported. Fails for a size outside
// 1 .. kMaxFileSize, a failed read, or a read that ends before the size has arrived.
bool readAll(IGuiFileAccess& access, const char* path, std::vector<unsigned char>& out) {
  const int32_t handle = access.open(path);
  if (handle < 0) return false;
  const int64_t size = access.seek(handle, 0, 2);
  bool ok = size >= 1 && size <= GuiFileLayer::kMaxFileSize && access.seek(handle, 0, 0) == 0;
  if (ok) {
    out.resize(size_t(size));
    int64_t done = 0;
    while (ok && done < size) {
      // A read may deliver less than asked, so the loop continues where the last one ended. The
      // cast fits because the size is at most kMaxFileSize, which is below the int32 limit.
      const int32_t n = access.read(handle, out.data() + done, int32_t(size - done));
      ok = n > 0;
      done += ok ? n : 0;
    }
  }
  // Reached on success and failure alike, so the handle is closed once on each path after a
  // successful open.
  access.close(handle);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

// ---- GuiOsFileAccess

namespace {

// Maps the handles given out to their streams. The lock covers the table only; reading and seeking
// happen after osFile has released it.
struct OsFiles {
  std::mutex lock;
  std::map<int32_t, FILE*> open;
};

OsFiles& osFiles() {
  // Handles may be closed during exit, so it is never freed: outside the engine's count.
  static OsFiles* files = new (zuMemoryAllocate_Uncounted(sizeof(OsFiles), 0)) OsFiles;
  return *files;
}

FILE* osFile(int32_t handle) {
  OsFiles& files = osFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  auto found = files.open.find(handle);
  return found == files.open.end() ? nullptr : found->second;
}

}  // namespace

GuiOsFileAccess& GuiOsFileAccess::instance() {
  static GuiOsFileAccess access;
  return access;
}

int32_t GuiOsFileAccess::open(const char* path) {
  if (path == nullptr) return -1;
  FILE* file = platform::os::openFile(collapseSeparators(path), "rb");
  if (file == nullptr) return -1;
  // The descriptor number serves as the handle: it is non-negative and unique among the files open
  // at one time.
  const int32_t handle = fileno(file);
  OsFiles& files = osFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  files.open[handle] = file;
  return handle;
}

int32_t GuiOsFileAccess::read(int32_t handle, void* destination, int32_t count) {
  FILE* file = osFile(handle);
  if (file == nullptr || count < 0) return -1;
  const size_t n = std::fread(destination, 1, size_t(count), file);
  // A count of 0 is ambiguous, so the stream's error flag separates a failure (-1) from the end of
  // the file (0). Bytes that arrived before an error are still reported.
  return n == 0 && std::ferror(file) ? -1 : int32_t(n);
}

int64_t GuiOsFileAccess::seek(int32_t handle, int32_t offset, int32_t origin) {
  FILE* file = osFile(handle);
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (file == nullptr || whence < 0 || fseeko(file, offset, whence) != 0) return -1;
  return int64_t(ftello(file));
}

int32_t GuiOsFileAccess::close(int32_t handle) {
  FILE* file = nullptr;
  {
    OsFiles& files = osFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    auto found = files.open.find(handle);
    if (found == files.open.end()) return 0;
    file = found->second;
    // The entry goes before the stream is closed. Once fclose releases the descriptor, another
    // thread's open may get the same number, and a later erase would drop that new entry.
    files.open.erase(found);
  }
  std::fclose(file);
  return 0;
}

char* GuiOsFileAccess::fullPath(char* destination, const char* path, int32_t size) {
  if (destination == nullptr || path == nullptr || size <= 0) return nullptr;
  std::string joined = collapseSeparators(path);
  // A relative path is put below the current directory, so the result is absolute.
  if (joined.empty() || joined[0] != '/') joined = platform::os::currentDirectory() + "/" + joined;
  // "." and ".." are resolved by the text alone.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    // ".." removes the part before it and does nothing at the root: "/a/b/../c" gives "/a/c" and
    // "/../c" gives "/c".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // Splitting loses the empty parts, so a leading "//" is restored here: one slash now, the second
  // with the first part.
  std::string full = joined.rfind("//", 0) == 0 ? "/" : "";
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty()) full = "/";
  if (full.size() + 1 > size_t(size)) return nullptr;
  std::memcpy(destination, full.c_str(), full.size() + 1);
  return destination;
}

void GuiOsFileAccess::normalizePath(char* path) {
  if (path == nullptr) return;
  const std::string normal = collapseSeparators(path);
  std::memcpy(path, normal.c_str(), normal.size() + 1);  // never longer than the original
}

// ---- GuiFileBlob

GuiFileBlob::~GuiFileBlob() {
  // readWhole allocates the data with the matching operator new; without the owner bit the memory
  // is left alone.
  if ((word & kOwnsData) != 0) nutmeg::NmMemoryObjectAttr::operator delete(data);
}

// ---- GuiFileLayer

void GuiFileLayer::initialize() { state(); }

// Handles still open are deleted too, so no GuiFile pointer may be used afterwards. A later call
// to the layer creates a fresh, empty state with the built-in access selected.
void GuiFileLayer::shutdown() {
  std::lock_guard<std::mutex> guard(stateLock_s);
  if (state_s == nullptr) return;
  for (auto& [key, file] : state_s->cache) delete file;
  delete state_s;
  state_s = nullptr;
}

// Affects later opens only, because files already open read from their memory copies. The object
// must outlive its use here.
void GuiFileLayer::setAccess(IGuiFileAccess* access) {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.access = access;
}

IGuiFileAccess* GuiFileLayer::access() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return &currentAccess(s);
}

GuiFile* GuiFileLayer::open(const char* path) {
  if (path == nullptr) return nullptr;
  LayerState& s = state();
  auto file = std::make_unique<GuiFile>();
  std::string key = path;
  std::lock_guard<std::mutex> guard(s.lock);
  IGuiFileAccess& access = currentAccess(s);
  if (isFontPath(key)) {
    // Fonts are keyed by their full path: two fonts of one file name in different folders stay apart.
    file->font = true;
    // The extra 4096 bytes leave room for a directory put in front of a relative path. If the full
    // path still does not fit, the path as given stays the key.
    std::vector<char> full(key.size() + 4096);
    if (access.fullPath(full.data(), path, int32_t(full.size())) != nullptr) key = full.data();
  }
  auto found = s.cache.find(key);
  if (found != s.cache.end()) {
    // Any cached handle of the key will do, font or not, as they share one buffer. The file is not
    // read again, so a change on disk goes unnoticed while a handle remains cached.
    file->buffer = found->second->buffer;
  } else {
    auto buffer = std::make_shared<std::vector<unsigned char>>();
    // Reads with the lock held, so other layer calls wait, and two threads opening one path cannot
    // both load it. On failure nothing has entered the cache and the unique_ptr frees the handle.
    if (!readAll(access, path, *buffer)) return nullptr;
    file->buffer = std::move(buffer);
  }
  GuiFile* handle = file.release();
  s.cache.emplace(std::move(key), handle);
  return handle;
}

// Finds the handle by comparing pointers across the whole cache, so a pointer that is not in it is
// ignored without being dereferenced.
int32_t GuiFileLayer::close(GuiFile* file) {
  if (file == nullptr) return 0;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto entry = s.cache.begin(); entry != s.cache.end(); ++entry) {
    if (entry->second != file) continue;
    if (file->font) {
      // A font stays cached through one handle of its key: a closed handle goes when another holds it.
      auto [first, last] = s.cache.equal_range(entry->first);
      const bool heldElsewhere =
          std::any_of(first, last, [file](const auto& other) { return other.second != file && other.second->font; });
      // The last handle of a font stays in the cache to keep the buffer alive. Open a font twice
      // and close both: the first close deletes its handle, the second leaves one behind, and the
      // next open shares its buffer.
      if (!heldElsewhere) break;
    }
    s.cache.erase(entry);
    delete file;
    break;
  }
  return 0;
}

int64_t GuiFileLayer::read(void* destination, int64_t size, int64_t count, GuiFile* file) {
  if (size <= 0 || count <= 0 || file == nullptr) return 0;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // A position set before the start by a seek reads nothing.
  const int64_t left = file->position < 0 ? 0 : int64_t(file->buffer->size()) - file->position;
  // Whole elements only: with 10 bytes left, size 4 and count 3, two elements are copied and the
  // position moves by 8. The next call finds 2 bytes, returns 0, sets the error and leaves the
  // position.
  int64_t n = left > 0 ? left / size : 0;
  if (n <= 0) {
    file->error = -5;
    return 0;
  }
  if (n > count) n = count;
  std::memcpy(destination, file->buffer->data() + file->position, size_t(n * size));
  file->position += int32_t(n * size);
  return n;
}

// The offset counts for origin 0 alone and is stored unchecked; read and getc find no data at a
// position outside the buffer.
int32_t GuiFileLayer::seek(GuiFile* file, int32_t offset, int32_t origin) {
  if (file == nullptr) return -1;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  switch (origin) {
    case 0:
      file->position = offset;
      return 0;
    case 1:
      return file->position;
    case 2:
      file->position = int32_t(file->buffer->size());
      return file->position;
    default:
      file->error = -22;
      return -1;
  }
}

int32_t GuiFileLayer::getc(GuiFile* file) {
  if (file == nullptr) return -1;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Unlike read, reaching the end here leaves the error as it was.
  if (file->position < 0 || size_t(file->position) >= file->buffer->size()) return -1;
  return (*file->buffer)[size_t(file->position++)];
}

int32_t GuiFileLayer::tell(GuiFile* file) {
  if (file == nullptr) return -1;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return file->position;
}

int16_t GuiFileLayer::error(GuiFile* file) {
  if (file == nullptr) return 0;
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return file->error;
}

// The pointer goes into the shared buffer, so the caller must neither write to it nor free it. For
// a null file `size` is left untouched.
const unsigned char* GuiFileLayer::contents(GuiFile* file, int32_t* size) {
  if (file == nullptr) return nullptr;
  if (size) *size = int32_t(file->buffer->size());  // the buffer itself never changes while shared
  return file->buffer->data();
}

std::unique_ptr<GuiFileBlob> GuiFileLayer::readWhole(const char* path) {
  if (path == nullptr) return nullptr;
  IGuiFileAccess* access = GuiFileLayer::access();
  const int32_t handle = access->open(path);
  if (handle < 0) return nullptr;
  const int64_t size = access->seek(handle, 0, 2);
  if (size < 1 || size > kMaxFileSize || access->seek(handle, 0, 0) != 0) {
    access->close(handle);
    return nullptr;
  }
  auto blob = std::make_unique<GuiFileBlob>();
  blob->data = nutmeg::NmMemoryObjectAttr::operator new(size_t(size), 16);
  if (blob->data == nullptr) {
    access->close(handle);
    return nullptr;
  }
  // Owner bit and size are set before reading, so an early return frees the memory through the
  // blob's destructor. The size fits below the flag bits because kMaxFileSize equals kSizeMask.
  blob->word = uint32_t(size) | GuiFileBlob::kOwnsData | GuiFileBlob::kFilling;
  int64_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    const int32_t n = access->read(handle, static_cast<unsigned char*>(blob->data) + done, int32_t(size - done));
    ok = n > 0;  // a failure, or the file ended before its size arrived
    done += ok ? n : 0;
  }
  blob->word &= ~GuiFileBlob::kFilling;
  access->close(handle);
  // A partly filled blob is discarded, never returned.
  if (!ok) return nullptr;
  return blob;
}

int32_t GuiFileLayer::cachedHandleCount() {
  LayerState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return int32_t(s.cache.size());
}

}  // namespace mk::gui

extern "C" {
// Thin forwards with C linkage; null handling and results are those of GuiFileLayer.
mk::gui::GuiFile* GuiFileOpen(const char* path) { return mk::gui::GuiFileLayer::open(path); }
int32_t GuiFileClose(mk::gui::GuiFile* file) { return mk::gui::GuiFileLayer::close(file); }
int64_t GuiFileRead(void* destination, int64_t size, int64_t count, mk::gui::GuiFile* file) {
  return mk::gui::GuiFileLayer::read(destination, size, count, file);
}
int32_t GuiFileSeek(mk::gui::GuiFile* file, int32_t offset, int32_t origin) {
  return mk::gui::GuiFileLayer::seek(file, offset, origin);
}
int32_t GuiFileTell(mk::gui::GuiFile* file) { return mk::gui::GuiFileLayer::tell(file); }
}
