/*
 * Gives files one kind of integer handle, whether they lie on disk or inside a registered pack
 * file. A path is brought to a canonical form and tried on the file system first; if that fails
 * and it lies under the pack root, the packs are asked. Opening stores the system descriptor or
 * the pack's own handle in a shared slot table, and reading, writing, seeking and closing find it
 * there again. The whole-file, copy and digest helpers are built on those calls. Failures come
 * back as negative codes, and separate mutexes guard the table, the packs and the roots.
 */
#include "brisk/fw/util/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>

#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/packfile.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemerror.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/file.h"
#include "zu/foundation/memory.h"

namespace brisk::fw::util {
namespace {

enum SlotKind : int { kFree = 0, kSystem = 1, kPack = 2 };

// `kind` tells what `descriptor` is: a system descriptor or a handle inside a pack. A default slot
// is free.
struct Slot {
  int descriptor = 0;
  int kind = kFree;
};

struct State {
  // Opening a pack entry takes this mutex while packMutex is held, so code that holds this one
  // must not wait for packMutex.
  std::mutex tableMutex;
  std::array<Slot, FileUtil::kSlotCount> slots{};
  // Recursive, so a thread that holds it can enter another function that uses the packs without
  // blocking on itself.
  std::recursive_mutex packMutex;
  std::vector<std::shared_ptr<PackFile>> packs;  // in registration order
  std::mutex rootMutex;
  std::string programRoot, userRoot, packRoot;
};

State& state() {
  // Lives to the end, so exit-time users find it; outside the engine's count, as it is never freed.
  static State* s = new (zuMemoryAllocate_Uncounted(sizeof(State), 0)) State;
  return *s;
}

// The clean-up at process exit: the roots are cleared and the pack list is released, before the
// engine's leak report; the state itself stays for whoever still opens a file while the process ends.
struct ExitCleanUp {
  ~ExitCleanUp() {
    State& s = state();
    {
      std::lock_guard<std::recursive_mutex> lock(s.packMutex);
      // Swapping with an empty vector gives back the storage as well, which clear() would keep.
      std::vector<std::shared_ptr<PackFile>>().swap(s.packs);
    }
    std::lock_guard<std::mutex> lock(s.rootMutex);
    for (std::string* root : {&s.programRoot, &s.userRoot, &s.packRoot}) std::string().swap(*root);
  }
} exitCleanUp_s;

// Any of these makes an open count as a write: the path is then taken as spelled, without the
// look-up in another letter case, and is not opened from a pack.
constexpr int kWriteFlags = kCrtWriteOnly | kCrtReadWrite | kCrtAppend | kCrtCreate | kCrtTruncate;

// Takes the lowest free index; index 3 becomes 3 | kHandleBit. When the table is full the caller
// still owns the descriptor and has to close it.
int takeSlot(int descriptor, int kind) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.tableMutex);
  for (int i = 0; i < FileUtil::kSlotCount; ++i) {
    if (s.slots[i].kind != kFree) continue;
    s.slots[i] = Slot{descriptor, kind};
    return i | FileUtil::kHandleBit;
  }
  return FileUtil::kNoFreeSlot;
}

// Returns a copy, so the table isn't locked during the input or output that follows. An index
// outside the table gives a free slot, so callers need to check the kind alone.
Slot lookUpSlot(int handle) {
  const int index = handle & ~FileUtil::kHandleBit;
  if (index < 0 || index >= FileUtil::kSlotCount) return {};
  State& s = state();
  std::lock_guard<std::mutex> lock(s.tableMutex);
  return s.slots[index];
}

// Does no range check: close calls it after lookUpSlot has found the slot in use.
void freeSlot(int handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.tableMutex);
  s.slots[handle & ~FileUtil::kHandleBit] = Slot{};
}

// The system form of a path; false (errno ENAMETOOLONG) when it is over 511 bytes.
bool systemPath(const char* path, std::string& out) {
  out = FileUtil::canonicalPath(path);
  if (out.size() > FileUtil::kMaxSystemPath) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// stat with the case-insensitive fall-back.
bool statPath(const char* path, struct stat& status) {
  std::string system;
  if (!systemPath(path, system)) return false;
  if (::stat(system.c_str(), &status) == 0) return true;
  // A missing path is worth a second look; other errors, such as a lack of permission, stand.
  if (errno != ENOENT) return false;
  const auto resolved = platform::os::resolvePath(system);
  return resolved && ::stat(resolved->c_str(), &status) == 0;
}

// A system descriptor of a file (never a folder), or -1 with errno set.
int openSystem(const std::string& path, int systemFlags, int mode, bool reading) {
  int fd = ::open(path.c_str(), systemFlags, mode);
  if (fd < 0 && errno == ENOENT && reading) {
    if (const auto resolved = platform::os::resolvePath(path)) fd = ::open(resolved->c_str(), systemFlags, mode);
  }
  if (fd < 0) return -1;
  struct stat status {};
  // open() accepts a folder for reading, so the type is checked on the descriptor itself.
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// Offers a request on an open entry to the packs, the last registered first: the first answer that is
// not negative, else -11035.
template <typename Call>
int64_t askPacks(Call call) {
  // A slot doesn't record which pack gave the handle, so the packs are asked in turn. This relies
  // on a pack giving a negative answer for a handle that isn't its own. A pack's own negative code
  // is not passed on.
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  for (auto it = s.packs.rbegin(); it != s.packs.rend(); ++it) {
    const int64_t answer = call(**it);
    if (answer >= 0) return answer;
  }
  return FileUtil::kBadHandle;
}

// Sets (its slashes normalised) or clears one of the root aliases.
void setAlias(std::string State::*alias, const char* folder) {
  std::string text = folder ? folder : "";
  StringUtil::normalizeSeparators(text);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.rootMutex);
  s.*alias = std::move(text);
}

// Has to be called straight after the system call, while errno still belongs to it.
int resultOf(int systemResult) { return systemResult == 0 ? 0 : systemErrorCode(); }

template <typename Call>
int onSystemPath(const char* path, Call call) {
  std::string system;
  if (!systemPath(path, system)) return systemErrorCode();
  return resultOf(call(system.c_str()));
}

// Reads until `count` bytes are in or a read gives nothing more; the bytes read, or a negative code.
int64_t readFully(int handle, unsigned char* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    // A single read takes an int count, so a larger request is split into pieces of at most
    // INT_MAX bytes.
    const int piece = int(std::min<int64_t>(count - done, INT_MAX));
    const int n = FileUtil::read(handle, buffer + done, piece);
    // An error wins over the bytes already read: their number is lost to the caller.
    if (n < 0) return n;
    if (n == 0) break;
    done += n;
  }
  return done;
}

int writeFully(int handle, const unsigned char* data, int64_t length) {
  while (length > 0) {
    const int piece = int(std::min<int64_t>(length, INT_MAX));
    const int n = FileUtil::write(handle, data, piece);
    if (n < 0) return n;
    // A write that accepts nothing would keep this loop running for ever, so it counts as an I/O
    // error.
    if (n == 0) return systemErrorCodeOf(EIO);
    data += n;
    length -= n;
  }
  return 0;
}

}  // namespace

// The block comes from NmMemoryObjectAttr's operator new in readFile, so it must go back through
// the matching delete.
FileBuffer::~FileBuffer() { nutmeg::NmMemoryObjectAttr::operator delete(block_); }

// Takes rootMutex, which is not recursive: a caller that already holds it would block itself. A
// null path is treated as an empty one.
std::string FileUtil::canonicalPath(const char* path) {
  std::string text = StringUtil::ensureUtf8(path ? path : "");
  StringUtil::normalizeSeparators(text);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.rootMutex);
  // The program root is tried first and wins when both roots match.
  for (const std::string* alias : {&s.programRoot, &s.userRoot}) {
    if (!alias->empty() && text.compare(0, alias->size(), *alias) == 0) {
      std::string rest = text.substr(alias->size());
      StringUtil::normalizeSeparators(rest);
      // The root is put back just as it was stored; the part behind it is normalised on its own.
      return *alias + rest;
    }
  }
  return text;
}

// Any failure of the system open leads on to the packs, not just a missing file. Outside the pack
// root the caller then gets kNoSuchFile, whatever errno said.
int FileUtil::open(const char* path, int flags, int mode) {
  const int systemFlags = systemOpenFlags(flags);
  if (systemFlags < 0) return systemErrorCodeOf(EINVAL);
  std::string system;
  if (!systemPath(path, system)) return systemErrorCode();
  const int fd = openSystem(system, systemFlags, mode, (flags & kWriteFlags) == 0);
  if (fd >= 0) {
    const int handle = takeSlot(fd, kSystem);
    // Without a slot nobody could reach the descriptor to close it.
    if (handle < 0) ::close(fd);
    return handle;
  }
  std::string packPath;
  if (!toPackPath(path, packPath)) return kNoSuchFile;
  // Pack entries can't be written. This code comes after the system open, so files on disk under
  // the pack root can still be written.
  if (flags & kWriteFlags) return kWriteInsidePackRoot;
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  // Starting from the end lets a later pack hide an entry of the same name in an earlier one.
  for (auto it = s.packs.rbegin(); it != s.packs.rend(); ++it) {
    const int packHandle = (*it)->open(packPath.c_str());
    if (packHandle < 0) continue;
    const int handle = takeSlot(packHandle, kPack);
    if (handle < 0) (*it)->close(packHandle);
    return handle;
  }
  return kNoSuchFile;
}

int FileUtil::read(int handle, void* buffer, int count) {
  const Slot slot = lookUpSlot(handle);
  if (slot.kind == kSystem) {
    ssize_t n;
    do {
      // A negative count is read as 0, as the cast to size_t would make it huge. A read broken off
      // by a signal is tried again, so EINTR doesn't reach the caller.
      n = ::read(slot.descriptor, buffer, size_t(std::max(count, 0)));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? systemErrorCode() : int(n);
  }
  if (slot.kind != kPack) return kBadHandle;
  // A 0 from a pack counts as an answer, so the end of an entry ends the search as well.
  return int(askPacks([&](PackFile& pack) { return int64_t(pack.read(slot.descriptor, buffer, count)); }));
}

int FileUtil::write(int handle, const void* data, int count) {
  const Slot slot = lookUpSlot(handle);
  // A pack handle is turned away here just like an unknown one.
  if (slot.kind != kSystem) {
    reportAssertion(__FILE__, __LINE__, nullptr, "false");
    return kBadHandle;
  }
  if (count < 0) return systemErrorCodeOf(EINVAL);
  ssize_t n;
  do {
    n = ::write(slot.descriptor, data, size_t(count));
  } while (n < 0 && errno == EINTR);
  // May be less than `count`; writeFully calls again for the rest.
  return n < 0 ? systemErrorCode() : int(n);
}

int64_t FileUtil::seek(int handle, int64_t offset, int origin) {
  const Slot slot = lookUpSlot(handle);
  if (slot.kind == kSystem) {
    // Origins 0, 1 and 2 mean the start, the current position and the end; others are refused
    // before lseek is called.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return systemErrorCodeOf(EINVAL);
    const off_t position = ::lseek(slot.descriptor, off_t(offset), whence);
    return position < 0 ? systemErrorCode() : int64_t(position);
  }
  if (slot.kind != kPack) return kBadHandle;
  return askPacks([&](PackFile& pack) { return pack.seek(slot.descriptor, offset, origin); });
}

void FileUtil::close(int handle) {
  const Slot slot = lookUpSlot(handle);
  if (slot.kind == kSystem) {
    ::close(slot.descriptor);
  } else if (slot.kind == kPack) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.packMutex);
    // The owning pack isn't known here, so all of them are told to close the handle.
    for (const auto& pack : s.packs) pack->close(slot.descriptor);
  } else {
    // Unknown and already closed handles end here and don't reach freeSlot, which would index the
    // table unchecked.
    return;
  }
  freeSlot(handle);
}

bool FileUtil::exists(const char* path) {
  std::string system;
  if (!systemPath(path, system)) return false;
  // A trial open decides, so on disk a folder or a file that can't be opened for reading doesn't
  // count.
  const int fd = openSystem(system, O_RDONLY | O_CLOEXEC, 0, true);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  std::string packPath;
  if (!toPackPath(path, packPath)) return false;
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  // One hit in any pack is enough, so the order of the packs doesn't matter here, unlike in
  // getSize.
  PackFile::Entry entry{};
  for (const auto& pack : s.packs)
    if (pack->lookUp(packPath.c_str(), &entry)) return true;
  return false;
}

bool FileUtil::isDirectory(const char* path) {
  struct stat status {};
  // Asks the file system alone: a folder that exists just inside a pack gives false.
  return statPath(path, status) && S_ISDIR(status.st_mode);
}

int64_t FileUtil::getSize(const char* path) {
  struct stat status {};
  if (statPath(path, status)) return int64_t(status.st_size);
  // Both are taken before the pack look-up, whose calls may change errno.
  const int savedErrno = errno;
  const int error = systemErrorCode();
  std::string packPath;
  if (toPackPath(path, packPath)) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.packMutex);
    PackFile::Entry entry{};
    for (auto it = s.packs.rbegin(); it != s.packs.rend(); ++it)
      if ((*it)->lookUp(packPath.c_str(), &entry)) return int64_t(entry.size);
  }
  // Reached when the packs don't know the path either: a missing file or parent gets the common
  // code, and other failures keep the code of the first stat.
  return savedErrno == ENOENT || savedErrno == ENOTDIR ? kNoSuchFile : error;
}

int64_t FileUtil::getModificationTime(const char* path) {
  struct stat status {};
  // A time of 0 or earlier counts as no answer, because 0 is what this method returns for
  // "unknown".
  if (statPath(path, status) && status.st_mtime > 0) return int64_t(status.st_mtime);
  std::string packPath;
  if (!toPackPath(path, packPath)) return 0;
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  // back() on an empty list would be undefined behaviour.
  if (s.packs.empty()) return 0;
  PackFile::Entry entry{};
  // Just the pack registered last is asked, and the time is the pack's own, not the entry's.
  const PackFile& last = *s.packs.back();
  return last.lookUp(packPath.c_str(), &entry) ? last.modificationTime() : 0;
}

int FileUtil::remove(const char* path) {
  return onSystemPath(path, [](const char* p) { return ::unlink(p); });
}

int FileUtil::rename(const char* oldPath, const char* newPath) {
  std::string from, to;
  if (!systemPath(oldPath, from) || !systemPath(newPath, to)) return systemErrorCode();
  return resultOf(::rename(from.c_str(), to.c_str()));
}

int FileUtil::sync(const char* path) {
  std::string system;
  if (!systemPath(path, system)) return systemErrorCode();
  // Opened directly rather than through openSystem, which refuses folders, so a folder can be
  // synced too.
  const int fd = ::open(system.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kNoSuchFile : systemErrorCode();
  // The code is fetched before the close, which may change errno.
  const int result = ::fsync(fd) == 0 ? 0 : systemErrorCode();
  ::close(fd);
  return result;
}

int FileUtil::changeMode(const char* path, int mode) {
  return onSystemPath(path, [mode](const char* p) { return ::chmod(p, mode_t(mode)); });
}

int FileUtil::makeDirectory(const char* path, int mode) {
  std::string system;
  if (!systemPath(path, system)) return systemErrorCode();
  struct stat status {};
  // Whatever already exists at the path counts as success, and its mode is left alone.
  if (::stat(system.c_str(), &status) == 0) return 0;
  if (::mkdir(system.c_str(), mode_t(mode)) != 0) return systemErrorCode();
  // mkdir applies the process's umask: 0777 under a umask of 022 would give 0755. The chmod sets
  // the bits that were asked for.
  return resultOf(::chmod(system.c_str(), mode_t(mode)));
}

int FileUtil::makeDirectories(const char* path, int mode) {
  const std::string text(path);
  const size_t first = text.find('/');
  // The search for cuts begins behind the first slash: "/a/b/c" makes "/a" and "/a/b" here, and
  // the call after the loop makes the whole path.
  for (size_t at = first == std::string::npos ? first : text.find('/', first + 1); at != std::string::npos;
       at = text.find('/', at + 1)) {
    if (at == 0) continue;
    const int result = makeDirectory(text.substr(0, at).c_str(), mode);
    if (result < 0) return result;
  }
  return makeDirectory(path, mode);
}

int FileUtil::makeParentDirectories(const char* path, int mode) {
  const std::string text(path);
  const size_t last = text.rfind('/');
  // A bare name, or one directly below "/", has no parent to make.
  if (last == std::string::npos || last == 0) return 0;
  return makeDirectories(text.substr(0, last).c_str(), mode);
}

int FileUtil::removeDirectory(const char* path) {
  return onSystemPath(path, [](const char* p) { return ::rmdir(p); });
}

void FileUtil::normalizeSeparators(char* path) { StringUtil::normalizeSeparators(path); }

char* FileUtil::fullPath(char* destination, const char* path, int length) {
  if (length <= 0) return destination;
  const std::string full = StringUtil::getFullPath(canonicalPath(path));
  // One byte is kept for the NUL: with a length of 8, at most 7 bytes of the path are copied.
  const size_t n = std::min(full.size(), size_t(length - 1));
  std::memcpy(destination, full.data(), n);
  destination[n] = '\0';
  return destination;
}

// Returns null on any failure, including a short read. The `extra` bytes lie behind the content
// and aren't counted in the buffer's size: 10 bytes with an extra of 1 need a block of 11, and the
// size given is 10.
std::shared_ptr<FileBuffer> FileUtil::readFile(const char* path, int extra) {
  if (extra < 0) return nullptr;
  const int handle = open(path, kCrtReadBinary, defaultFileMode());
  if (handle < 0) return nullptr;
  std::shared_ptr<FileBuffer> result;
  const int64_t size = seek(handle, 0, 2);
  // The buffer's size is 32-bit: larger files are refused rather than cut.
  if (size >= 0 && size <= int64_t(INT32_MAX) - extra && seek(handle, 0, 0) == 0) {
    // At least one byte, so an empty file still gets a block and can be told from a failure.
    const int64_t bytes = std::max<int64_t>(size + extra, 1);
    auto* block = static_cast<unsigned char*>(nutmeg::NmMemoryObjectAttr::operator new(size_t(bytes)));
    if (block && readFully(handle, block, size) == size) {
      result = std::make_shared<FileBuffer>(block, int32_t(size));
    } else {
      nutmeg::NmMemoryObjectAttr::operator delete(block);
    }
  }
  close(handle);
  return result;
}

// Returns the number of bytes read, or a negative code. An offset at or past the end gives 0.
int64_t FileUtil::readAt(const char* path, int64_t offset, void* buffer, int64_t length) {
  const int handle = open(path, kCrtReadBinary, defaultFileMode());
  if (handle < 0) return handle;
  int64_t result = seek(handle, 0, 2);
  if (result >= 0) {
    const int64_t size = result;
    result = 0;
    if (offset >= 0 && offset < size && length > 0) {
      result = seek(handle, offset, 0);
      // The length is cut to what is left: at offset 90 of 100 bytes, a request for 50 reads 10.
      if (result >= 0) result = readFully(handle, static_cast<unsigned char*>(buffer), std::min(length, size - offset));
    }
  }
  close(handle);
  return result;
}

int FileUtil::writeFile(const char* path, const void* data, int64_t length, int mode) {
  const int handle = open(path, kCrtWriteCreateTruncate, mode);
  if (handle < 0) return handle;
  const int result = writeFully(handle, static_cast<const unsigned char*>(data), length);
  close(handle);
  return result;
}

int FileUtil::writeAt(const char* path, int64_t offset, const void* data, int64_t length, int mode) {
  // Opened without truncation, unlike in writeFile, so the bytes outside the written range stay.
  const int handle = open(path, kCrtWriteCreate, mode);
  if (handle < 0) return handle;
  const int64_t position = seek(handle, offset, 0);
  const int result = position < 0 ? int(position) : writeFully(handle, static_cast<const unsigned char*>(data), length);
  close(handle);
  return result;
}

// The source may come from a pack, but the destination has to be on disk. An empty source makes an
// empty destination and no progress call.
int FileUtil::copyFile(const char* from, const char* to, int mode, const CopyProgress& progress) {
  // The result can be ignored: if the folder is missing, opening the destination fails below.
  makeParentDirectories(to, mode);
  const int source = open(from, kCrtReadBinary, mode);
  if (source < 0) return source;
  int64_t result = seek(source, 0, 2);
  // Fixed before the copy, so bytes added to the source later are not copied.
  const int64_t total = result;
  if (result >= 0) result = seek(source, 0, 0);
  int destination = -1;
  if (result >= 0) {
    destination = open(to, kCrtWriteCreateTruncate, mode);
    if (destination < 0) result = destination;
  }
  int64_t copied = 0;
  unsigned char piece[65536];
  while (result >= 0 && copied < total) {
    const int n = read(source, piece, int(std::min<int64_t>(sizeof piece, total - copied)));
    if (n <= 0) {
      result = n < 0 ? n : systemErrorCodeOf(EIO);  // the source ended early
      break;
    }
    result = writeFully(destination, piece, n);
    copied += n;
    // Reported after the piece has been written, so `copied` covers bytes that have reached the
    // destination.
    if (result >= 0 && progress) progress(from, to, copied, total);
  }
  if (destination >= 0) close(destination);
  close(source);
  return result < 0 ? int(result) : 0;
}

void FileUtil::fileDigest(const char* path, uint8_t digest[16]) { filesDigest({path}, digest); }

// Hashes the contents as one stream, without names or boundaries: files holding "ab" and "c" give
// the same digest as "a" and "bc".
void FileUtil::filesDigest(const std::vector<std::string>& paths, uint8_t digest[16]) {
  constexpr int kPiece = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
  Md5 md5;
  for (const std::string& path : paths) {
    const int handle = open(path.c_str(), kCrtReadBinary, defaultFileMode());
    // A file that can't be opened is left out without notice; if none opens, the digest is that of
    // empty input.
    if (handle < 0) continue;
    for (int n; (n = read(handle, buffer.get(), kPiece)) > 0;) md5.update(buffer.get(), n);
    close(handle);
  }
  md5.final(digest);
}

int FileUtil::listDirectory(const char* folder, const std::function<bool(const char*)>& visit) {
  // A name found both on disk and in packs is visited once, in sorted order. Collecting first also
  // means that the visitor runs with the folder closed and without the pack lock, so it may call
  // back into this class.
  std::set<std::string> names;
  std::string system;
  if (systemPath(folder, system)) {
    DIR* dir = ::opendir(system.c_str());
    if (!dir && errno == ENOENT) {
      if (const auto resolved = platform::os::resolvePath(system)) dir = ::opendir(resolved->c_str());
    }
    if (dir) {
      while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
      ::closedir(dir);
    }
  }
  std::string packPath;
  if (toPackPath(folder, packPath)) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.packMutex);
    for (auto it = s.packs.rbegin(); it != s.packs.rend(); ++it)
      (*it)->listDirectory(packPath.c_str(), [&names](const char* name) {
        names.insert(name);
        return true;
      });
  }
  // A folder on disk normally lists "." and "..", even when it is empty, so no names at all means
  // that neither the disk nor a pack knows the folder.
  if (names.empty()) return kEmptyListing;
  for (const std::string& name : names)
    if (!visit(name.c_str())) break;
  return 0;
}

int FileUtil::listDirectory(const char* folder, IDirWalker& walker) {
  return listDirectory(folder, [&walker](const char* name) { return walker.onEntry(name); });
}

void getDirectoryList(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files) {
  // Holds the folders of this level alone. Recursing over `folders` would visit those of other
  // branches too, and the recursion adds to that vector while it runs.
  std::vector<std::string> mine;
  FileUtil::listDirectory(folder.c_str(), [&](const char* name) {
    // Following the entries for the folder itself and its parent would make the recursion endless.
    if (std::strcmp(name, ".") == 0 || std::strncmp(name, "..", 2) == 0) return true;
    std::string path = folder + "/" + name;
    if (FileUtil::isDirectory(path.c_str())) {
      folders.push_back(path);
      mine.push_back(std::move(path));
    } else {
      files.push_back(std::move(path));
    }
    return true;
  });
  // Runs after this level is complete, so a folder stands before its subfolders in the list;
  // removeTree relies on that.
  for (const std::string& sub : mine) getDirectoryList(sub, folders, files);
}

// Empties the folder but leaves the folder itself in place. Single deletions that fail are passed
// over, and the result is 0 in any case.
int FileUtil::removeTree(const char* folder) {
  std::vector<std::string> folders, files;
  getDirectoryList(folder, folders, files);
  for (const std::string& file : files) remove(file.c_str());
  // rmdir needs an empty folder, so the list is walked backwards: "t/a", "t/b", "t/a/x" are
  // removed as "t/a/x", "t/b", "t/a".
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) removeDirectory(it->c_str());
  return 0;
}

void FileUtil::setProgramRoot(const char* folder) { setAlias(&State::programRoot, folder); }
void FileUtil::setUserRoot(const char* folder) { setAlias(&State::userRoot, folder); }

void FileUtil::setPackRoot(const char* folder) {
  // Worked out before the lock is taken, as canonicalPath locks rootMutex itself. A null or empty
  // folder clears the root, which turns the pack look-up off.
  std::string full = folder && *folder ? StringUtil::getFullPath(canonicalPath(folder)) : std::string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.rootMutex);
  s.packRoot = std::move(full);
}

void FileUtil::registerPackFile(const char* path) {
  // The path is stored in canonical form because unregisterPackFile compares it with one.
  auto pack = std::make_shared<PackFile>(canonicalPath(path));
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  s.packs.push_back(std::move(pack));
}

void FileUtil::unregisterPackFile(const char* path) {
  const std::string wanted = canonicalPath(path);
  // Declared before the lock, so it is destroyed after the unlock: if this was the last reference,
  // the pack is torn down without holding up other threads.
  std::shared_ptr<PackFile> released;
  State& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.packMutex);
  for (auto it = s.packs.begin(); it != s.packs.end(); ++it) {
    if ((*it)->path() != wanted) continue;
    released = std::move(*it);
    s.packs.erase(it);
    // A pack registered twice is in the list twice; one call takes out the earlier one.
    break;
  }
}

bool FileUtil::toPackPath(const char* path, std::string& packPath) {
  // The root is copied out in a scope of its own, because canonicalPath below takes the same
  // mutex.
  std::string root;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.rootMutex);
    root = s.packRoot;
  }
  if (root.empty()) return false;
  const std::string full = StringUtil::getFullPath(canonicalPath(path));
  if (full.compare(0, root.size(), root) != 0) return false;
  // Here the root is itself the separator, so the check for a slash behind it can't be used:
  // "/a/b" becomes "a/b".
  if (root == "/") {
    packPath = full.substr(1);
    return true;
  }
  // The root must end at a folder boundary: "/data/pack" matches "/data/pack/a" and gives "a", but
  // not "/data/package/a". The root itself gives an empty pack path.
  if (full.size() > root.size() && full[root.size()] != '/') return false;
  packPath = full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
  return true;
}

client::ClientFileHooks FileUtil::clientHooks() {
  client::ClientFileHooks hooks{};
  hooks.seek = seek;
  hooks.makeFolder = makeDirectory;
  hooks.modificationTime = getModificationTime;
  hooks.rename = rename;
  hooks.open = open;
  hooks.write = write;
  hooks.isFolder = isDirectory;
  hooks.read = read;
  hooks.remove = remove;
  // listDirectory has two overloads; the type of the hook picks the one that fits.
  hooks.scanFolder = listDirectory;
  hooks.changeMode = changeMode;
  hooks.normalizePath = normalizeSeparators;
  hooks.makeParentFolders = makeParentDirectories;
  hooks.close = close;
  hooks.removeFolder = removeDirectory;
  return hooks;
}

// Reads straight from the platform, without handles, root aliases or packs. An empty file and one
// that can't be read both give an empty vector.
std::vector<uint8_t> readWholeFile(const std::string& path) {
  const std::optional<std::string> bytes = platform::os::readFile(path);
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace brisk::fw::util
