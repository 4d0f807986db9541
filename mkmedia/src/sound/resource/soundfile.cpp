/*
 * Opens, reads, seeks and closes sound files through the host's hooks, or through POSIX calls
 * where no hook is set. The hook is looked up anew at each call, so a handle from an open hook
 * needs the host's read, seek and close hooks too, or it would reach the system as a file
 * descriptor.
 */
#include "mkmedia/src/sound/resource/soundfile.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/file.h"

namespace mk::sound::file {
namespace {

std::atomic<OpenHook> gOpen{nullptr};
std::atomic<ReadHook> gRead{nullptr};
std::atomic<CloseHook> gClose{nullptr};
std::atomic<SeekHook> gSeek{nullptr};

}  // namespace

void setOpenHook(OpenHook hook) { gOpen = hook; }
void setReadHook(ReadHook hook) { gRead = hook; }
void setCloseHook(CloseHook hook) { gClose = hook; }
void setSeekHook(SeekHook hook) { gSeek = hook; }

std::string normalizePath(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    const bool separator = *p == '/' || *p == '\\';
    // Skips a separator that follows one already written: a//b\c becomes a/b/c, and //a becomes
    // /a.
    if (separator && !out.empty() && out.back() == '/') continue;
    out.push_back(separator ? '/' : *p);
  }
  if (out.size() > kMaxPath) return {};
  return out;
}

int openSoundFile(const char* path) {
  if (!path) return -1;
  if (OpenHook hook = gOpen.load()) return hook(path, kOpenBinary, kOpenMode);
  const std::string normalized = normalizePath(path);
  // Catches an empty path as well as one over kMaxPath; an open hook gets the path unchecked and
  // unchanged.
  if (normalized.empty()) return -1;
  const auto resolved = platform::os::resolvePath(normalized);
  if (!resolved) return -1;
  int fd;
  while ((fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  return fd < 0 ? -1 : fd;
}

int readSoundFile(int handle, void* buffer, unsigned int size) {
  if (ReadHook hook = gRead.load()) return hook(handle, buffer, size);
  ssize_t n;
  while ((n = ::read(handle, buffer, size)) < 0 && errno == EINTR) {
  }
  return int(n);
}

int64_t seekSoundFile(int handle, int64_t offset, int origin) {
  if (SeekHook hook = gSeek.load()) return hook(handle, offset, origin);
  return int64_t(::lseek(handle, off_t(offset), origin));
}

void closeSoundFile(int handle) {
  if (CloseHook hook = gClose.load()) {
    hook(handle);
    return;
  }
  ::close(handle);
}

}  // namespace mk::sound::file
