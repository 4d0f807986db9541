#include "platform/os/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/os/file.h"
#include "platform/os/thread.h"
#include "platform/tests/test_support.h"

namespace {

namespace os = platform::os;

// The crashing code. Kept out of line and non-trivial so each has a frame of its own with a line.
// An unmapped address other than null, so the sanitizer build's null check does not step in first.
volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));

__attribute__((noinline)) void crashByNullWrite() {
  *nowhere = 42;
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void crashByAbort() {
  std::abort();
}

__attribute__((noinline)) void crashByRaisingFpe() {
  raise(SIGFPE);
  asm volatile("" ::: "memory");
}

// Two threads fault at nearly the same moment: one report, then the process ends.
__attribute__((noinline)) void crashOnTwoThreads() {
  std::thread second([] { crashByNullWrite(); });
  crashByNullWrite();
  second.join();
}

__attribute__((noinline)) void crashThroughCaller(void (*crash)()) {
  crash();
  asm volatile("" ::: "memory");
}

// A second thread, parked in a function of its own, whose stack the report should show too.
int parkPipe[2];
std::atomic<bool> parkedReady{false};
__attribute__((noinline)) void parkedThreadBody() {
  parkedReady = true;
  char byte;
  while (read(parkPipe[0], &byte, 1) < 0) {
  }
  asm volatile("" ::: "memory");
}

// The child writes the outcome the handler reported into this pipe for the parent.
int outcomePipe[2];
void reportOutcome(const os::CrashReportOutcome& outcome, void*) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d %d", outcome.signal, outcome.written ? 1 : 0);
  (void)!write(outcomePipe[1], text, size_t(n));
}

struct ChildResult {
  int status = 0;
  std::string outcome;  // "<signal> <written>", empty when the handler reported nothing
};

// Forks; the child installs the handler with `settings`, runs `prepare`, then crashes with `crash`.
ChildResult crashInChild(os::CrashHandlerSettings settings, void (*crash)(),
                         const std::function<void()>& prepare = {}) {
  ChildResult result;
  if (pipe(outcomePipe) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(outcomePipe[0]);
    settings.reported = reportOutcome;
    if (!os::installCrashHandler(settings)) _exit(90);
    if (prepare) prepare();
    if (pipe(parkPipe) != 0) _exit(91);
    std::thread parked([] {
      os::setCurrentThreadName("parked-worker");
      parkedThreadBody();
    });
    while (!parkedReady) usleep(1000);
    crashThroughCaller(crash);
    _exit(92);  // not reached
  }
  close(outcomePipe[1]);
  char buffer[32] = {};
  ssize_t n = read(outcomePipe[0], buffer, sizeof buffer - 1);
  close(outcomePipe[0]);
  if (n > 0) result.outcome.assign(buffer, size_t(n));
  waitpid(child, &result.status, 0);
  return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Under the thread checker a child cannot write its symbolised report: the checker reports every
// allocation the symbolisation makes inside the signal handler, and the handler's 30-second watchdog
// ends the child first. These tests run in every other build.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED() \
  GTEST_SKIP() << "the thread checker keeps the crash handler from symbolising in time"
#else
#define SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED() (void)0
#endif

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  const char* function;
};

class CrashReport : public ::testing::TestWithParam<CrashCase> {
 protected:
  platform_test::TempFolder folder_;
};

TEST_P(CrashReport, ChildLeavesASymbolisedReportAndDiesOfTheSignal) {
  SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED();
  const CrashCase& c = GetParam();
  os::CrashHandlerSettings settings;
  settings.reportPath = folder_ / "crash.dmp";
  ChildResult child = crashInChild(settings, c.crash);

  ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
  EXPECT_EQ(WTERMSIG(child.status), c.signal) << "the signal is raised again after the report";
  EXPECT_EQ(child.outcome, std::to_string(c.signal) + " 1");

  std::optional<std::string> report = os::readFile(settings.reportPath);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(contains(*report, std::string("(") + os::signalName(c.signal))) << *report;
  // The crashing thread's frames: the test's own functions, with file and line.
  EXPECT_TRUE(contains(*report, c.function)) << *report;
  EXPECT_TRUE(contains(*report, "crashThroughCaller")) << *report;
  EXPECT_TRUE(contains(*report, "crash_test.cpp:")) << *report;
  EXPECT_TRUE(contains(*report, "(crashed)"));
  // The other thread answered with its own stack.
  EXPECT_TRUE(contains(*report, "\"parked-worker\"")) << *report;
  EXPECT_TRUE(contains(*report, "parkedThreadBody")) << *report;
  // The memory map lists the program, and the report is complete.
  EXPECT_TRUE(contains(*report, "memory map:\n"));
  EXPECT_TRUE(contains(*report, "platform_tests\n"));
  EXPECT_TRUE(contains(*report, "\nend of report\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashReport,
    ::testing::Values(CrashCase{"NullWrite", crashByNullWrite, SIGSEGV, "crashByNullWrite"},
                      CrashCase{"Abort", crashByAbort, SIGABRT, "crashByAbort"},
                      CrashCase{"RaisedFpe", crashByRaisingFpe, SIGFPE, "crashByRaisingFpe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashReportDetails, SegmentationFaultNamesTheFaultAddressAndTheFaultingLine) {
  SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED();
  platform_test::TempFolder folder;
  os::CrashHandlerSettings settings;
  settings.reportPath = folder / "crash.dmp";
  crashInChild(settings, crashByNullWrite);
  std::string report = os::readFile(settings.reportPath).value_or("");
  EXPECT_TRUE(contains(report, "fault address: 0x0000000000000010\n")) << report;
  EXPECT_TRUE(contains(report, "address not mapped"));
  // Frame #0 is the faulting instruction itself, inside the crashing function.
  size_t first = report.find("  #0  ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_TRUE(contains(report.substr(first, report.find('\n', first) - first), "crashByNullWrite"));
#if defined(__x86_64__)
  EXPECT_TRUE(contains(report, "rip 0x"));
#endif
}

TEST(CrashReportDetails, TwoCrashingThreadsGiveOneReport) {
  SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED();
  platform_test::TempFolder folder;
  os::CrashHandlerSettings settings;
  settings.reportPath = folder / "crash.dmp";
  ChildResult child = crashInChild(settings, crashOnTwoThreads);
  EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV);
  EXPECT_EQ(child.outcome, std::to_string(SIGSEGV) + " 1") << "reported once";
  std::string report = os::readFile(settings.reportPath).value_or("");
  EXPECT_TRUE(contains(report, "\nend of report\n"));
  EXPECT_EQ(report.find("crash report"), report.rfind("crash report"));
}

TEST(CrashReportDetails, FailedWriteIsReportedAndThePartialFileRemoved) {
  SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED();
  platform_test::TempFolder folder;
  os::CrashHandlerSettings settings;
  settings.reportPath = folder / "crash.dmp";
  // The file may not grow past 200 bytes: the report's first lines fit, the rest fails.
  ChildResult child = crashInChild(settings, crashByNullWrite, [] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(child.outcome, std::to_string(SIGSEGV) + " 0");
  EXPECT_FALSE(os::isFile(settings.reportPath)) << "a partial report is removed";
}

TEST(CrashReportDetails, UncreatableFileIsReportedAsFailure) {
  os::CrashHandlerSettings settings;
  settings.reportPath = "/nonexistent-folder/crash.dmp";
  ChildResult child = crashInChild(settings, crashByAbort);
  EXPECT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(child.outcome, std::to_string(SIGABRT) + " 0");
}

TEST(CrashReportDetails, PathChosenAtCrashTimeOrReportSkipped) {
  SKIP_WHERE_THE_REPORT_CANNOT_BE_SYMBOLISED();
  platform_test::TempFolder folder;
  static std::string chosen;
  chosen = folder / "chosen.dmp";
  struct Case {
    bool write;
    const char* outcome;
  } cases[] = {{true, "11 1"}, {false, ""}};
  for (const Case& c : cases) {
    os::removeFile(chosen);
    os::CrashHandlerSettings settings;
    settings.choosePath = c.write ? [](char* path, size_t size, void*) {
      std::snprintf(path, size, "%s", chosen.c_str());
      return true;
    }
                                  : [](char*, size_t, void*) { return false; };
    ChildResult child = crashInChild(settings, crashByNullWrite);
    EXPECT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    EXPECT_EQ(child.outcome, c.outcome);
    EXPECT_EQ(os::isFile(chosen), c.write);
  }
}

TEST(CrashReportDetails, UninstallPutsBackThePreviousHandlers) {
  struct sigaction before{};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
  os::CrashHandlerSettings settings;
  settings.reportPath = "/tmp/never-written.dmp";
  ASSERT_TRUE(os::installCrashHandler(settings));
  EXPECT_TRUE(os::crashHandlerInstalled());
  struct sigaction during{};
  sigaction(SIGSEGV, nullptr, &during);
  EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
  os::uninstallCrashHandler();
  EXPECT_FALSE(os::crashHandlerInstalled());
  struct sigaction after{};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags & SA_ONSTACK, before.sa_flags & SA_ONSTACK);
}

TEST(CrashReportDetails, InstallNeedsAPath) {
  EXPECT_FALSE(os::installCrashHandler(os::CrashHandlerSettings{}));
  EXPECT_FALSE(os::crashHandlerInstalled());
}

}  // namespace
