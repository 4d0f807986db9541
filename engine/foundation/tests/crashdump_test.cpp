#include "zu/foundation/crashdump.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <functional>
#include <string>
#include <vector>

#include "zu/foundation/log.h"

namespace {

struct tm sampleTime() {
  struct tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

struct PathCase {
  const char* program;
  const char* label;
  const char* login;
  const char* expected;
};

class CrashDumpPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(CrashDumpPath, FollowsTheNamePattern) {
  const PathCase& c = GetParam();
  char path[512];
  ASSERT_TRUE(zuCrashDump::formatDumpPath(path, sizeof path, "/home/tester/Desktop", c.program, c.label,
                                          sampleTime(), c.login));
  EXPECT_STREQ(path, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashDumpPath,
    ::testing::Values(
        PathCase{"qel", "20261216-1200 r1234", "tester",
                 "/home/tester/Desktop/qel-20261216-1200_r1234-20261216_090507-tester.dmp"},
        // The part from the last '.' on gives way to the label.
        PathCase{"viewer.bin", "build", "tester", "/home/tester/Desktop/viewer-build-20261216_090507-tester.dmp"},
        PathCase{"a.b.c", "x", "u", "/home/tester/Desktop/a.b-x-20261216_090507-u.dmp"},
        PathCase{"qel", "", "tester", "/home/tester/Desktop/qel--20261216_090507-tester.dmp"},
        // A label cannot lead the file into another folder.
        PathCase{"qel", "../../etc/x", "tester", "/home/tester/Desktop/qel-.._.._etc_x-20261216_090507-tester.dmp"},
        PathCase{"qel", "ラベル", "名前", "/home/tester/Desktop/qel-ラベル-20261216_090507-名前.dmp"}));

TEST(CrashDump, PathThatDoesNotFitIsRefused) {
  char path[40];
  EXPECT_FALSE(zuCrashDump::formatDumpPath(path, sizeof path, "/home/tester/Desktop", "qel", "label",
                                           sampleTime(), "tester"));
  EXPECT_STREQ(path, "");
}

TEST(CrashDump, LabelIsCutTo127Characters) {
  std::string saved = zuCrashDump::label();
  zuCrashDump::setLabel(std::string(200, 'x').c_str());
  EXPECT_EQ(std::string(zuCrashDump::label()), std::string(127, 'x'));
  zuCrashDump::setLabel("short label");
  EXPECT_STREQ(zuCrashDump::label(), "short label");
  zuCrashDump::setLabel(saved.c_str());
}

// The crashing code, out of line so the report names it.
volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(16));
__attribute__((noinline)) void crashInEngineCode() {
  *nowhere = 1;
  asm volatile("" ::: "memory");
}

class CrashDumpChild : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // The thread checker reports every allocation the report's symbolisation makes in the signal
    // handler, and the handler's watchdog ends the child before it is done. Every other build runs these.
    GTEST_SKIP() << "the thread checker keeps the crash handler from writing its report in time";
#endif
    char pattern[] = "/tmp/crashdump_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    desktop_ = pattern;
  }
  void TearDown() override {
    nftw(
        desktop_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
  }

  // Forks a child that installs the handler with its desktop in our folder, runs `prepare`, and
  // crashes. Returns what the child wrote to its standard error (log lines through a sink as well).
  std::string crashChild(const std::function<void()>& prepare, bool traced = false) {
    int errors[2];
    if (pipe(errors) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
      close(errors[0]);
      dup2(errors[1], STDERR_FILENO);
      setenv("XDG_DESKTOP_DIR", desktop_.c_str(), 1);
      zuSetLogSink(zuLogSink([](int level, const char* text) { dprintf(STDERR_FILENO, "[log %d] %s", level, text); }));
      zuCrashDump::setLabel("crash test");
      zuCrashDump::installFilter();
      if (prepare) prepare();
      if (traced) raise(SIGSTOP);  // the parent attaches while the child waits
      crashInEngineCode();
      _exit(3);
    }
    close(errors[1]);
    if (traced) traceUntilEnd(child);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(errors[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(errors[0]);
    if (!traced) waitpid(child, &status_, 0);
    return text;
  }

  // Acts as a debugger that passes every signal on to the child, until the child ends.
  void traceUntilEnd(pid_t child) {
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    traced_ = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    kill(child, SIGCONT);
    if (!traced_) return;
    for (;;) {
      if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
      int pass = WIFSTOPPED(status) && WSTOPSIG(status) != SIGSTOP ? WSTOPSIG(status) : 0;
      ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(intptr_t(pass)));
    }
    status_ = status;
  }

  std::vector<std::string> dumps() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(desktop_.c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dmp") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

  std::string desktop_;
  int status_ = 0;
  bool traced_ = false;
};

TEST_F(CrashDumpChild, CrashWritesTheReportAndSaysWhere) {
  std::string errors = crashChild({});
  EXPECT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGSEGV);

  std::vector<std::string> names = dumps();
  ASSERT_EQ(names.size(), 1u) << errors;
  EXPECT_EQ(names[0].rfind("tov_tests-crash_test-", 0), 0u) << names[0];

  std::string path = desktop_ + "/" + names[0];
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string report;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) report.append(buffer, n);
  std::fclose(f);
  EXPECT_NE(report.find("SIGSEGV"), std::string::npos);
  EXPECT_NE(report.find("crashInEngineCode"), std::string::npos) << report;
  EXPECT_NE(report.find("crashdump_test.cpp:"), std::string::npos);

  EXPECT_NE(errors.find("下記にクラッシュダンプを保存しました。プログラマへ連絡してください。\n----\n\n" + path + "\n"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("[log 400] 想定外のエラーを検出しダンプファイルを出力しました。"), std::string::npos)
      << errors;
}

TEST_F(CrashDumpChild, FailedWriteIsNeverCalledSaved) {
  // The file may not grow past 100 bytes, as on a full disk: the report cannot be written whole.
  std::string errors = crashChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGSEGV);
  EXPECT_TRUE(dumps().empty()) << "the partial file is removed";
  EXPECT_NE(errors.find("[log 400] 想定外のエラーを検出しましたがダンプファイルは出力できませんでした。"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("保存しました"), std::string::npos);
}

TEST_F(CrashDumpChild, DebuggerAttachedWritesNoDump) {
  std::string errors = crashChild({}, true);
  if (!traced_) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_TRUE(WIFSIGNALED(status_) && WTERMSIG(status_) == SIGSEGV);
  EXPECT_TRUE(dumps().empty());
  EXPECT_EQ(errors.find("想定外のエラー"), std::string::npos) << errors;
}

}  // namespace
