#include "brisk/fw/client/clientfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/client/purchaseapplication.h"
#include "brisk/fw/util/openflags.h"

namespace brisk::fw::client {
namespace {

std::atomic<int> fileMode_s{0777};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

template <typename Call>
int onNativePath(const char* path, Call call) {
  std::string native;
  if (!toNativePath(path, native)) return -1;
  return call(native.c_str()) == 0 ? 0 : -1;
}

}  // namespace

ClientFileHooks& clientFileHooks() {
  static ClientFileHooks hooks{};
  return hooks;
}

int clientFileMode() { return fileMode_s.load(); }
void setClientFileMode(int mode) { fileMode_s.store(mode); }

bool toNativePath(const char* path, std::string& native) {
  native.clear();
  const size_t length = std::strlen(path);
  if (length > kClientPathCapacity) return false;
  for (size_t i = 0; i < length; ++i) {
    // The first character always stays; a separator right before another one is dropped.
    if (i > 0 && isSeparator(path[i]) && i + 1 < length && isSeparator(path[i + 1])) continue;
    native += path[i] == '\\' ? '/' : path[i];
  }
  return true;
}

int clientOpen(const char* path, int flags, int mode) {
  if (auto hook = clientFileHooks().open) return hook(path, flags, mode);
  const int systemFlags = util::systemOpenFlags(flags);
  std::string native;
  if (systemFlags < 0 || !toNativePath(path, native)) return -1;
  const int fd = ::open(native.c_str(), systemFlags, mode);
  return fd < 0 ? -1 : fd;
}

int clientRead(int handle, void* buffer, int length) {
  if (auto hook = clientFileHooks().read) return hook(handle, buffer, length);
  return int(::read(handle, buffer, size_t(std::max(length, 0))));
}

int clientWrite(int handle, const void* data, int length) {
  if (auto hook = clientFileHooks().write) return hook(handle, data, length);
  return int(::write(handle, data, size_t(std::max(length, 0))));
}

int64_t clientSeek(int handle, int64_t offset, int origin) {
  if (auto hook = clientFileHooks().seek) return hook(handle, offset, origin);
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return int64_t(::lseek(handle, off_t(offset), whence));
}

void clientClose(int handle) {
  if (auto hook = clientFileHooks().close) return hook(handle);
  ::close(handle);
}

int clientDelete(const char* path) {
  if (auto hook = clientFileHooks().remove) return hook(path);
  return onNativePath(path, [](const char* p) { return ::unlink(p); });
}

int clientRename(const char* oldPath, const char* newPath) {
  if (auto hook = clientFileHooks().rename) return hook(oldPath, newPath);
  std::string from, to;
  if (!toNativePath(oldPath, from) || !toNativePath(newPath, to)) return -1;
  clientDelete(newPath);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

int clientChangeMode(const char* path, int mode) {
  if (auto hook = clientFileHooks().changeMode) return hook(path, mode);
  return onNativePath(path, [mode](const char* p) { return ::chmod(p, mode_t(mode)); });
}

bool clientIsFolder(const char* path) {
  if (auto hook = clientFileHooks().isFolder) return hook(path);
  std::string native;
  struct stat status {};
  return toNativePath(path, native) && ::stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int clientMakeFolder(const char* path, int mode) {
  if (auto hook = clientFileHooks().makeFolder) return hook(path, mode);
  std::string native;
  if (!toNativePath(path, native)) return -1;
  struct stat status {};
  if (::stat(native.c_str(), &status) == 0) return 0;
  if (::mkdir(native.c_str(), mode_t(mode)) != 0) return -1;
  return ::chmod(native.c_str(), mode_t(mode)) == 0 ? 0 : -1;
}

int clientMakeParentFolders(const char* path, int mode) {
  if (auto hook = clientFileHooks().makeParentFolders) return hook(path, mode);
  std::string copy(path);
  if (auto normalize = clientFileHooks().normalizePath) {
    normalize(copy.data());
    copy.resize(std::strlen(copy.c_str()));
  } else {
    for (char& c : copy)
      if (c == '\\') c = '/';
  }
  const size_t first = copy.find('/');
  if (first == std::string::npos) return 0;
  for (size_t at = copy.find('/', first + 1); at != std::string::npos; at = copy.find('/', at + 1))
    clientMakeFolder(copy.substr(0, at).c_str(), mode);
  return 0;
}

int clientScanFolder(const char* path, const ClientScanCallback& callback) {
  if (auto hook = clientFileHooks().scanFolder) return hook(path, callback);
  std::string native;
  if (!toNativePath(path, native)) return -1;
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return -1;
  while (const dirent* entry = ::readdir(dir))
    if (!callback(entry->d_name)) break;
  ::closedir(dir);
  return 0;
}

int clientRemoveFolder(const char* path) {
  if (auto hook = clientFileHooks().removeFolder) return hook(path);
  return onNativePath(path, [](const char* p) { return ::rmdir(p); });
}

char* readWholeFile(const char* path, int64_t* size) {
  std::string native;
  if (!toNativePath(path, native)) return nullptr;
  const int handle = clientOpen(native.c_str(), util::kCrtReadBinary, clientFileMode());
  if (handle < 0) return nullptr;
  char* block = nullptr;
  const int64_t total = clientSeek(handle, 0, 2);
  ClientPool* pool = ClientAllocator::createClientPool();  // the one pool, made on first use
  if (pool && total > 0 && clientSeek(handle, 0, 0) == 0) {
    block = static_cast<char*>(ClientAllocator::allocate(pool, total));
    int64_t done = 0;
    while (block && done < total) {
      const int n = clientRead(handle, block + done, int(std::min<int64_t>(total - done, 1 << 30)));
      if (n <= 0) break;  // a file cut short ends the read
      done += n;
    }
    if (block && done != total) {
      ClientAllocator::free(pool, block);
      block = nullptr;
    }
  }
  clientClose(handle);
  if (block && size) *size = total;
  return block;
}

std::string toDisplayText(const std::string& text) { return text; }

void clientConsoleLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

}  // namespace brisk::fw::client

namespace purchase {

std::string userFolderOf(IPurchaseApplication* application) {
  if (application == nullptr) return "";
  char buffer[1024];
  application->getUserDirectory(buffer, sizeof buffer);
  std::string folder = buffer;
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

int fileModeOf(IPurchaseApplication* application) {
  return application != nullptr ? application->getFileMode() : brisk::fw::client::clientFileMode();
}

}  // namespace purchase
