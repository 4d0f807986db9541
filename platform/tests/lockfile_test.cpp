/*
 * Exercises a lock that is tied to a named file, among objects of one process and between two
 * processes. Acquiring makes the file, and releasing deletes it, so a lock counts only while the
 * path still leads to the locked file. The tests go through refusal, release, destruction and the
 * case where the file loses its name while someone has it open.
 */
#include "platform/os/lockfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/file.h"
#include "platform/tests/test_support.h"

namespace {

using platform::os::LockFile;

class LockFileTest : public ::testing::Test {
 protected:
  // Must stay above path_, whose initializer uses it.
  platform_test::TempFolder folder_;
  std::string path_ = folder_ / "entry.lock";
};

TEST_F(LockFileTest, SecondHolderInThisProcessIsRefusedUntilRelease) {
  LockFile first;
  LockFile second;
  ASSERT_TRUE(first.acquire(path_));
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(first.heldElsewhere());
  EXPECT_FALSE(second.acquire(path_));
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.heldElsewhere());

  first.release();
  EXPECT_FALSE(platform::os::isFile(path_)) << "release deletes the lock file";
  EXPECT_TRUE(second.acquire(path_));
  EXPECT_TRUE(platform::os::isFile(path_)) << "the next holder makes it again";
}

TEST_F(LockFileTest, HolderInAnotherProcessIsRefused) {
  LockFile mine;
  ASSERT_TRUE(mine.acquire(path_));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's copy of `mine` shares our open file; a fresh object opens the file anew.
    LockFile other;
    // Exit code 0 means refused because of another holder, 1 means the lock was granted, and 2
    // means refused for another reason. _exit runs no destructors, so the child never releases its
    // copy of `mine`.
    _exit(other.acquire(path_) ? 1 : other.heldElsewhere() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process got the lock";
}

TEST_F(LockFileTest, DestructorReleases) {
  {
    LockFile scoped;
    ASSERT_TRUE(scoped.acquire(path_));
  }
  LockFile next;
  EXPECT_TRUE(next.acquire(path_));
}

TEST_F(LockFileTest, LockOnAFileThatLostItsNameDoesNotCount) {
  // A waiter opened the file just before the holder released it (deleted, then unlocked): its lock
  // on the deleted file, or on a file that has since been made anew, must not count.
  ASSERT_TRUE(platform_test::writeText(path_, ""));
  // Staying open, this descriptor keeps the deleted file alive, so the file made later under the
  // same name is certain to be a different one.
  int early = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(early, 0);
  ASSERT_EQ(unlink(path_.c_str()), 0);
  EXPECT_FALSE(platform::os::detail::lockIfStillNamed(early, path_.c_str())) << "name gone";

  ASSERT_TRUE(platform_test::writeText(path_, ""));
  EXPECT_FALSE(platform::os::detail::lockIfStillNamed(early, path_.c_str())) << "name leads elsewhere";
  LockFile next;
  EXPECT_TRUE(next.acquire(path_));
  close(early);

  // This descriptor does lead to the file now at the path, so only the lock held by `next` can
  // cause the refusal.
  int current = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(current, 0);
  EXPECT_FALSE(platform::os::detail::lockIfStillNamed(current, path_.c_str())) << "held by next";
  close(current);
}

TEST_F(LockFileTest, MissingFolderOrHeldObjectRefuses) {
  LockFile lock;
  EXPECT_FALSE(lock.acquire(folder_ / "missing/entry.lock"));
  EXPECT_FALSE(lock.heldElsewhere()) << "no holder: the file cannot be made";
  EXPECT_FALSE(lock.acquire(""));
  // The same object can still acquire after its failed tries.
  ASSERT_TRUE(lock.acquire(path_));
  EXPECT_FALSE(lock.acquire(path_)) << "one object holds one lock";
}

}  // namespace
