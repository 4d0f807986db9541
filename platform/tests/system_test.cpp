// Clock, random bytes, environment, debugger checks and system facts.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/debug.h"
#include "platform/os/environment.h"
#include "platform/os/random.h"
#include "platform/os/system.h"
#include "platform/tests/test_support.h"

namespace {

namespace os = platform::os;

// Ticks are units of 100 ns, and Unix time zero sits at 116444736000000000 of them. The third row
// can be worked out by hand: 1700000000 s is 17000000000000000 ticks, and adding the offset gives
// 133444736000000000.
TEST(Clock, TicksConvertAtTheKnownEpochs) {
  struct {
    int64_t unixNs;
    int64_t ticks;
  } table[] = {
      {0, 116444736000000000},                       // 1970-01-01
      {-1000000000, 116444735990000000},             // one second earlier
      {1000000000LL * 1700000000, 133444736000000000},  // 2023-11-14 22:13:20
      {123, 116444736000000001},                     // below 100 ns is cut
  };
  for (const auto& row : table) {
    EXPECT_EQ(os::ticksFromUnixNanoseconds(row.unixNs), row.ticks);
    // The way back can only return whole ticks, so the last row expects 100 rather than 123.
    EXPECT_EQ(os::unixNanosecondsFromTicks(row.ticks), row.unixNs / 100 * 100);
  }
}

TEST(Clock, WallClockAgreesWithTheCLibrary) {
  // The two readings of the C library's clock bracket the one under test, so a second that ends in
  // between does not fail the check.
  int64_t before = int64_t(time(nullptr));
  int64_t ns = os::unixTimeNanoseconds();
  int64_t after = int64_t(time(nullptr));
  EXPECT_GE(ns / 1000000000, before);
  EXPECT_LE(ns / 1000000000, after);
  int64_t ticks = os::systemTimeTicks();
  // The tolerance is one second in nanoseconds. Doubles of this size are 256 ns apart, which is
  // far too little to matter here.
  EXPECT_NEAR(double(os::unixNanosecondsFromTicks(ticks)), double(os::unixTimeNanoseconds()), 1e9);
}

TEST(Clock, LocalTimeInAFixedZone) {
  // A POSIX zone string counts hours west of Greenwich as positive, so -9 means nine hours ahead
  // of UTC and an offset of 32400 seconds.
  platform_test::ScopedEnv zone("TZ", "JST-9");
  tzset();
  // 2023-11-14 22:13:20.250 UTC is 2023-11-15 07:13:20.250 in Japan, a Wednesday.
  os::LocalTime t = os::localTimeOf(1700000000LL * 1000000000 + 250000000);
  EXPECT_EQ(t.year, 2023);
  EXPECT_EQ(t.month, 11);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 13);
  EXPECT_EQ(t.second, 20);
  EXPECT_EQ(t.millisecond, 250);
  // Wednesday as 3 rules out a count that has Monday as 0.
  EXPECT_EQ(t.dayOfWeek, 3);
  EXPECT_EQ(t.utcOffsetSeconds, 9 * 3600);
}

TEST(Clock, SleepWaitsAtLeastTheTime) {
  int64_t start = os::performanceCounter();
  os::sleepNanoseconds(2000000);
  // The difference is compared with nanoseconds directly, which holds because the counter runs at
  // 1000000000 per second, as the last line of the test checks.
  EXPECT_GE(os::performanceCounter() - start, 2000000);
  os::sleepNanoseconds(0);  // only yields
  // A negative time must come back as well; a wait that took it for a huge unsigned number would
  // hang the test here.
  os::sleepNanoseconds(-5);
  EXPECT_EQ(os::performanceFrequency(), 1000000000);
}

TEST(Clock, SleepUntilCounterEndsAtTheCounter) {
  const int64_t target = os::performanceCounter() + 2000000;
  os::sleepUntilCounter(target);
  EXPECT_GE(os::performanceCounter(), target);
  const int64_t before = os::performanceCounter();
  os::sleepUntilCounter(before - 1000000);   // past: at once
  os::sleepUntilCounter(0);
  // One second is a generous limit for two calls that should not wait, so a busy machine does not
  // fail the test.
  EXPECT_LT(os::performanceCounter() - before, 1000000000);
}

TEST(Clock, CoarseCounterIsTheSameTimeAtTickResolution) {
  const int64_t before = os::performanceCounter();
  const int64_t coarse = os::coarsePerformanceCounter();
  // The coarse reading was taken before this fine one, so it may lag but must not be ahead.
  EXPECT_LE(coarse, os::performanceCounter());
  EXPECT_GT(coarse, before - 50000000) << "behind by more than a tick";
  os::sleepNanoseconds(30000000);
  // 30 ms of sleep must show as at least 20 ms, which leaves 10 ms for the second coarse reading
  // to lag behind.
  EXPECT_GE(os::coarsePerformanceCounter() - coarse, 20000000);
}

TEST(Random, FillsLargeAndEmptyBuffers) {
  std::vector<unsigned char> a(1 << 20);
  std::vector<unsigned char> b(1 << 20);
  ASSERT_TRUE(os::randomBytes(a.data(), a.size()));
  ASSERT_TRUE(os::randomBytes(b.data(), b.size()));
  // Both vectors start as zeros, so two calls that reported success without writing anything would
  // be caught here.
  EXPECT_NE(a, b);
  // Every byte value shows up in a megabyte of random bytes.
  std::vector<bool> seen(256);
  // Each value is expected about 4096 times (1048576 / 256), so one missing by chance is
  // practically impossible.
  for (unsigned char c : a) seen[c] = true;
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
  EXPECT_TRUE(os::randomBytes(nullptr, 0));
}

TEST(Environment, SetGetUnset) {
  const char* name = "PLATFORM_TEST_VARIABLE";
  // The null value removes the variable first, so the test does not depend on the caller's
  // environment. The old value returns even when a check fails.
  platform_test::ScopedEnv clean(name, nullptr);
  EXPECT_FALSE(os::getEnvironment(name).has_value());
  EXPECT_TRUE(os::setEnvironment(name, "\xe5\x80\xa4 value"));
  EXPECT_EQ(os::getEnvironment(name).value_or(""), "\xe5\x80\xa4 value");
  EXPECT_TRUE(os::setEnvironment(name, ""));
  // Compared as an optional, because value_or("") could not tell a variable set to empty text from
  // one that is not set.
  EXPECT_EQ(os::getEnvironment(name), std::optional<std::string>(""));
  EXPECT_TRUE(os::unsetEnvironment(name));
  EXPECT_FALSE(os::getEnvironment(name).has_value());
  // The name ends at the first '=' in an environment entry, so a name containing one, or an empty
  // name, must be refused.
  EXPECT_FALSE(os::setEnvironment("A=B", "x"));
  EXPECT_FALSE(os::setEnvironment("", "x"));
  EXPECT_FALSE(os::getEnvironment(nullptr).has_value());
}

TEST(Debugger, TracerIsSeen) {
  // This holds only while nothing traces the test program itself, so the test fails when run under
  // a debugger.
  EXPECT_FALSE(os::debuggerAttached());
  // A child that lets its parent trace it sees the tracer.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[1]);
    char byte;
    (void)!read(ready[0], &byte, 1);  // wait until the parent is attached
    // The exit code carries the answer back. _exit skips the exit handlers and the stdio buffers
    // that the child copied from its parent.
    _exit(os::debuggerAttached() ? 0 : 1);
  }
  close(ready[0]);
  // Seizing attaches without stopping the child, so it needs no continue request before it can
  // read the byte and exit. The byte is sent even if attaching failed, or the child would stay
  // blocked in its read.
  bool attached = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
  (void)!write(ready[1], "x", 1);
  close(ready[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The skip comes after waitpid, so the child is reaped on this path too.
  if (!attached) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Debugger, OutputGoesToStandardError) {
  testing::internal::CaptureStderr();
  os::debuggerOutput("[tov] MEMORY LEAK: 0 blocks\n");
  os::debuggerOutput(nullptr);
  // The exact match also shows that the null call added nothing and that the text gets no prefix
  // or second newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tov] MEMORY LEAK: 0 blocks\n");
}

TEST(System, LoginNameIsKnown) {
  std::string name = os::loginName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(System, KernelAndMemoryFactsAgreeWithTheKernel) {
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  // The results start at -1 and the wanted values at 0, so numbers that were never written cannot
  // match. A release such as "6.8.0-45" gives 6 and 8.
  int major = -1, minor = -1, wantMajor = 0, wantMinor = 0;
  std::sscanf(names.release, "%d.%d", &wantMajor, &wantMinor);
  ASSERT_TRUE(os::kernelVersion(major, minor));
  EXPECT_EQ(major, wantMajor);
  EXPECT_EQ(minor, wantMinor);
  EXPECT_GT(major, 0);
  EXPECT_EQ(os::machineArchitecture(), names.machine);

  // The word struct is needed because the function of the same name hides the type.
  struct sysinfo memory{};
  ASSERT_EQ(sysinfo(&memory), 0);
  // totalram counts units of mem_unit bytes. It is widened before the product so that a 32-bit
  // long cannot overflow.
  EXPECT_EQ(os::totalMemoryBytes(), uint64_t(memory.totalram) * memory.mem_unit);
}

TEST(System, FirmwareTextsAreFirstLinesOfAtMost256Bytes) {
  platform_test::TempFolder dmi;
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before it is read back.
  std::ofstream(dmi / "sys_vendor") << "Maker Inc.\nsecond line\n";
  std::ofstream(dmi / "product_name") << std::string(300, 'm');
  std::ofstream(dmi / "product_family");  // empty
  EXPECT_EQ(os::firmwareText("sys_vendor", dmi.path()), "Maker Inc.");
  EXPECT_EQ(os::firmwareText("product_name", dmi.path()), std::string(256, 'm'));
  EXPECT_EQ(os::firmwareText("product_family", dmi.path()), "");
  EXPECT_EQ(os::firmwareText("product_sku", dmi.path()), "");  // missing
  EXPECT_EQ(os::firmwareText("sys_vendor", dmi / "none"), "");
}

// In bytes for an unprivileged writer: blocks free to users times the fragment size. Other programs
// write meanwhile, so the answer is bracketed by two readings.
TEST(System, FreeDiskSpaceIsWhatStatvfsGivesAUser) {
  platform_test::TempFolder folder;
  const auto reading = [&] {
    struct statvfs facts{};
    EXPECT_EQ(::statvfs(folder.path().c_str(), &facts), 0);
    return uint64_t(facts.f_bavail) * facts.f_frsize;
  };
  const uint64_t before = reading();
  const std::optional<uint64_t> free = os::freeDiskSpace(folder.path());
  const uint64_t after = reading();
  ASSERT_TRUE(free.has_value());
  // 64 MiB of slack on either side, for writes that come and go between the readings.
  const uint64_t slack = 64ull << 20;
  // The slack is added on the left, since subtracting it on the right would wrap around when less
  // than 64 MiB is free.
  EXPECT_GE(*free + slack, std::min(before, after));
  EXPECT_LE(*free, std::max(before, after) + slack);
  // Failure gives no value, which keeps it apart from a full disk with 0 bytes free.
  EXPECT_FALSE(os::freeDiskSpace(folder / "missing").has_value());
}

}  // namespace

namespace {

TEST(CommandLine, ReadFromTheProcessUntilRecorded) {
  // Before a record: the kernel's copy of this test program's arguments.
  std::vector<std::string> fromKernel = platform::os::commandLine();
  ASSERT_FALSE(fromKernel.empty());
  // The check depends on the name of the test binary, so renaming the binary means changing this
  // text.
  EXPECT_NE(fromKernel[0].find("platform_tests"), std::string::npos);
  const char* argv[] = {"prog", "--rpc_port", "", "日本語", nullptr};
  // The record holds for the whole process and is not undone here, so the kernel's copy has to be
  // read before it.
  platform::os::recordCommandLine(4, argv);
  EXPECT_EQ(platform::os::commandLine(), (std::vector<std::string>{"prog", "--rpc_port", "", "日本語"}));
  // A null entry ends the vector early.
  platform::os::recordCommandLine(5, argv + 1);
  // Counted from argv + 1 the null is at index 3, so three arguments remain although the count
  // says 5. The empty string before it is an argument, not an end.
  EXPECT_EQ(platform::os::commandLine(), (std::vector<std::string>{"--rpc_port", "", "日本語"}));
}

}  // namespace
