#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "zu/foundation/crc.h"
#include "zu/foundation/lockfile.h"

namespace {

namespace fs = std::filesystem;

uint16_t lastTwo(const zuShortName32& n) { return uint16_t(uint8_t(n.bytes[30]) | uint8_t(n.bytes[31]) << 8); }

struct ShortNameCase {
  size_t nameLength;
  size_t assignLength;
  size_t kept;  // bytes of the name stored as they are
  bool hashed;
};

class ShortName32 : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortName32, KeepsShortNamesAndHashesLongOnes) {
  const ShortNameCase c = GetParam();
  std::string name;
  for (size_t i = 0; i < c.nameLength; ++i) name += char('a' + i % 26);
  zuShortName32 n;
  std::memset(n.bytes, 0x55, sizeof n.bytes);
  n.assign(name.c_str(), c.assignLength);
  EXPECT_EQ(std::string(n.bytes, strnlen(n.bytes, 32)), name.substr(0, c.kept));
  if (c.hashed) {
    EXPECT_EQ(n.bytes[29], 0);
    const size_t hashedLength = std::min(c.nameLength, c.assignLength);
    EXPECT_EQ(lastTwo(n), zuCrc16(name.data(), hashedLength, 0));
  } else {
    for (size_t i = c.kept; i < 32; ++i) EXPECT_EQ(n.bytes[i], 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortName32,
                         ::testing::Values(ShortNameCase{0, size_t(-1), 0, false},
                                           ShortNameCase{31, size_t(-1), 31, false},
                                           ShortNameCase{32, size_t(-1), 29, true},
                                           ShortNameCase{40, size_t(-1), 29, true},
                                           ShortNameCase{40, 35, 29, true},   // the hash covers 35 bytes
                                           ShortNameCase{40, 10, 10, false}));

TEST(ShortName32, LongNamesWithACommonPrefixStayDistinct) {
  const std::string prefix(29, 'p');
  zuShortName32 a, b;
  a.assign((prefix + "-first-name").c_str());
  b.assign((prefix + "-other-name").c_str());
  EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 30), 0);
  EXPECT_FALSE(a == b);
}

TEST(ShortName32, NullNameLeavesZeros) {
  zuShortName32 n;
  n.assign("something");
  n.assign(nullptr);
  EXPECT_TRUE(n == zuShortName32{});
}

class LockFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zulockXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/entry.lock";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
  std::string path_;
};

TEST_F(LockFileTest, SecondHolderWaitsForTheFirst) {
  auto first = std::make_unique<zuLockFile>(path_.c_str());
  zuLockFile second(path_.c_str());
  ASSERT_TRUE(first->open());
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_FALSE(second.open());
  EXPECT_FALSE(first->open());  // held already
  first.reset();
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(second.open());
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(LockFileTest, AnotherProcessIsRefusedWhileHeld) {
  zuLockFile holder(path_.c_str());
  ASSERT_TRUE(holder.open());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zuLockFile other(path_.c_str());
    _exit(other.open() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LockFileTest, ThreadsTakeTurns) {
  // Counted atomically: the exclusion comes from the kernel's file lock, which the thread checker
  // cannot see, so plain counters would look raced even while the lock holds.
  std::atomic<int> inside{0}, maxInside{0}, rounds{0};
  auto worker = [&] {
    for (int i = 0; i < 50; ++i) {
      zuLockFile lock(path_.c_str());
      while (!lock.open()) std::this_thread::yield();
      const int now = ++inside;
      for (int seen = maxInside.load(); now > seen && !maxInside.compare_exchange_weak(seen, now);) {
      }
      ++rounds;
      --inside;
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(maxInside, 1);
  EXPECT_EQ(rounds, 150);
}

TEST_F(LockFileTest, DirectoryExistsLooksAtTheFolderPart) {
  EXPECT_TRUE(zuLockFile::directoryExists(path_.c_str()));
  EXPECT_FALSE(zuLockFile::directoryExists((dir_ + "/missing/entry.lock").c_str()));
  zuLockFile inMissing((dir_ + "/missing/entry.lock").c_str());
  EXPECT_FALSE(inMissing.open());
}

TEST(PerformanceCounter, RunsForwardAtItsFrequency) {
  EXPECT_EQ(zuGetPerformanceFrequency(), 1000000000);
  const int64_t a = zuGetPerformanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const int64_t b = zuGetPerformanceCounter();
  EXPECT_GT(a, 0);
  EXPECT_GE(b - a, 2 * zuGetPerformanceFrequency() / 1000);
}

}  // namespace
