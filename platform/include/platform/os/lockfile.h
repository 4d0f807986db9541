#pragma once

#include <string>

namespace platform::os {

// An exclusive lock on a file that threads and processes take turns on. The lock belongs to this
// object's open file: a second LockFile on the same path is refused, in this process or another.
class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  // Creates or opens the file and locks it without waiting. False while another holder has it, and
  // when the file cannot be made or opened.
  bool acquire(const std::string& path);
  // Whether the last acquire was refused because another holder has the lock (not for a file that
  // could not be made or opened).
  bool heldElsewhere() const { return heldElsewhere_; }
  // Deletes the file (while still holding it, so the next holder makes a fresh one) and unlocks.
  void release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool heldElsewhere_ = false;
};

namespace detail {
// Locks an open file without waiting, and keeps the lock only while `path` still names that very file
// (a holder deletes the file before unlocking, so an older open of it may win a lock on a ghost).
// False (and the file unlocked) otherwise; the descriptor stays open either way.
bool lockIfStillNamed(int fd, const char* path);
}  // namespace detail

}  // namespace platform::os

namespace platform::os {

// The lock protocol that tools of other processes share: the lock is the existence of the file,
// which its creator fills with its process id. Creates the file only when no file has that name.
bool createOwnedLockFile(const std::string& path);
// The process id written in such a file, 0 when none can be read.
int lockFileOwner(const std::string& path);
// True while a process with that id exists (also when it belongs to another user).
bool processExists(int pid);

}  // namespace platform::os
