#include "platform/os/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::os {

namespace detail {

bool lockIfStillNamed(int fd, const char* path) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return false;  // errno: EWOULDBLOCK while another holder has it
  struct stat opened;
  struct stat named;
  if (fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    return true;
  }
  flock(fd, LOCK_UN);
  errno = ESTALE;
  return false;
}

}  // namespace detail

LockFile::~LockFile() { release(); }

bool LockFile::acquire(const std::string& path) {
  if (held() || path.empty()) return false;
  // A holder deletes the file before unlocking. Whoever opened the old file in between gets a lock on
  // a file that no longer has the name, so the lock only counts when the name still leads to the
  // locked file; else try again with the new one.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    if (detail::lockIfStillNamed(fd, path.c_str())) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    if (busy) return false;
  }
  return false;
}

void LockFile::release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace platform::os
