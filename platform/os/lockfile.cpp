#include "platform/os/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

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
  heldElsewhere_ = false;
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
    if (busy) {
      heldElsewhere_ = true;
      return false;
    }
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

namespace platform::os {

bool createOwnedLockFile(const std::string& path) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  const std::string pid = std::to_string(getpid());
  // A short write leaves a file without a readable owner: it then ages out like a foreign lock.
  [[maybe_unused]] const ssize_t written = write(fd, pid.data(), pid.size());
  close(fd);
  return true;
}

int lockFileOwner(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[24] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > 0x3FFFFFFF) return 0;
  }
  return int(pid);
}

bool processExists(int pid) {
  if (pid <= 0) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace platform::os
