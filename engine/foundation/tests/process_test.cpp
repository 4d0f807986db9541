#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "zu/foundation/log.h"
#include "zu/foundation/process.h"

namespace fs = std::filesystem;

namespace {

// Collects a child's output from its watcher thread.
struct Output {
  std::mutex mutex;
  std::string text;
  std::vector<int32_t> chunks;
  bool terminated = true;  // every chunk came with a zero byte after it

  zuProcess::OutputCallback callback() {
    return [this](const char* data, int32_t length) {
      std::lock_guard<std::mutex> lock(mutex);
      text.append(data, size_t(length));
      chunks.push_back(length);
      terminated = terminated && data[length] == 0;
    };
  }
  std::string get() {
    std::lock_guard<std::mutex> lock(mutex);
    return text;
  }
};

// Polls until the condition holds or five seconds pass.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A process that is gone or only a zombie no longer runs.
bool stillRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

struct RunCase {
  const char* label;
  const char* program;
  std::vector<const char*> arguments;
  const char* output;
  int32_t exitCode;
};

class ProcessRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProcessRun, DeliversOutputAndExitCode) {
  const RunCase& c = GetParam();
  Output output;
  zuProcess::Handle child = zuProcess::start(c.program, c.arguments.data(), int(c.arguments.size()), output.callback());
  ASSERT_TRUE(child);
  EXPECT_EQ(zuProcess::wait(child), c.exitCode);
  EXPECT_EQ(output.get(), c.output);
  // A second wait gives the same code.
  EXPECT_EQ(zuProcess::wait(child), c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessRun,
    ::testing::Values(
        RunCase{"PathWithArguments", "/bin/echo", {"a b", "c"}, "a b c\n", 0},
        RunCase{"PlainNameOnPath", "sh", {"-c", "printf out; exit 7"}, "out", 7},
        // Arguments are a vector: quotes and shell syntax arrive as they were given.
        RunCase{"ArgumentsUnchanged", "/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "x\"y", "$(id)", "a;b"},
                "x\"y|$(id)|a;b|", 0},
        RunCase{"CountBoundsArguments", "/bin/echo", {"one", "two", nullptr, "three"}, "one two\n", 0},
        RunCase{"MissingProgram", "/nonexistent/zu-program", {}, "", -1},
        RunCase{"StandardErrorNotCaptured", "/bin/sh", {"-c", "echo err >&2; echo out"}, "out\n", 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST(Process, FailedStartIsReported) {
  CapturedLog log;
  zuProcess::Handle child = zuProcess::start("/nonexistent/zu-program", nullptr, 0);
  const int32_t code = zuProcess::wait(child);
  std::vector<std::string> errors;
  for (const auto& [level, text] : log.startingWith("")) {
    if (level == zuLOG_ERROR) errors.push_back(text);
  }
  EXPECT_EQ(code, -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("<zuProcess::start> プロセスの実行に失敗 (/nonexistent/zu-program)"), std::string::npos);
  EXPECT_EQ(zuProcess::runningCount(), 0);
}

TEST(Process, LongOutputArrivesInChunks) {
  Output output;
  const char* arguments[] = {"-c", "head -c 10000 /dev/zero | tr '\\0' x"};
  zuProcess::Handle child = zuProcess::start("/bin/sh", arguments, 2, output.callback());
  EXPECT_EQ(zuProcess::wait(child), 0);
  EXPECT_EQ(output.get(), std::string(10000, 'x'));
  EXPECT_GE(output.chunks.size(), 5u);
  for (int32_t length : output.chunks) EXPECT_LE(length, 2047);
  EXPECT_TRUE(output.terminated);
}

TEST(Process, WaitAfterTheWatcherEndedAndOnNull) {
  zuProcess::Handle child = zuProcess::start("/bin/true", nullptr, 0);
  ASSERT_TRUE(eventually([&] { return child->exitCode() != -1; }));
  // The watcher has let go of its reference (it detached itself, nobody was waiting).
  ASSERT_TRUE(eventually([&] { return child->referenceCount() == 1; }));
  EXPECT_EQ(zuProcess::wait(child), 0);
  EXPECT_EQ(zuProcess::wait(zuProcess::Handle()), -1);
  EXPECT_EQ(zuProcess::terminate(zuProcess::Handle()), -1);
  zuProcess::release(child);
  EXPECT_FALSE(child);
}

TEST(Process, ExecuteReturnsOutputOnlyOnSuccess) {
  const char* ok[] = {"-c", "echo fine"};
  EXPECT_EQ(zuProcess::execute("/bin/sh", ok, 2, false), "fine\n");
  const char* fails[] = {"-c", "echo printed; exit 1"};
  EXPECT_EQ(zuProcess::execute("/bin/sh", fails, 2, false), "");
}

TEST(Process, ShellRunsTheCommandLineButNotTheArguments) {
  // The command line is the shell's to parse; the arguments reach the command untouched.
  const char* arguments[] = {"$(echo injected)", "a b;c"};
  EXPECT_EQ(zuProcess::execute("printf '[%s]' ", arguments, 2, true), "[$(echo injected)][a b;c]");
  EXPECT_EQ(zuProcess::execute("echo one | tr o O", nullptr, 0, true), "One\n");
  Output output;
  zuProcess::Handle child = zuProcess::startShell("exit 4", nullptr, 0, output.callback());
  EXPECT_EQ(zuProcess::wait(child), 4);
}

TEST(Process, TerminateKillsTheChildAndItsDescendants) {
  Output output;
  const char* arguments[] = {"-c", "sleep 30 & echo $!; wait"};
  zuProcess::Handle child = zuProcess::start("/bin/sh", arguments, 2, output.callback());
  ASSERT_TRUE(eventually([&] { return output.get().find('\n') != std::string::npos; }));
  const pid_t grandchild = pid_t(std::atoi(output.get().c_str()));
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(stillRuns(grandchild));
  EXPECT_EQ(zuProcess::terminate(child), 255);
  EXPECT_TRUE(eventually([&] { return !stillRuns(grandchild); }));
}

TEST(Process, TerminateRightAfterStartStillKills) {
  const char* arguments[] = {"30"};
  const auto begin = std::chrono::steady_clock::now();
  zuProcess::Handle child = zuProcess::start("sleep", arguments, 1);
  EXPECT_EQ(zuProcess::terminate(child), 255);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST(Process, KillAllEndsEveryRegisteredChild) {
  const int before = zuProcess::runningCount();
  const char* arguments[] = {"-c", "sleep 30 & sleep 30"};
  zuProcess::Handle a = zuProcess::start("/bin/sh", arguments, 2);
  zuProcess::Handle b = zuProcess::start("/bin/sh", arguments, 2);
  ASSERT_TRUE(eventually([&] { return zuProcess::runningCount() == before + 2; }));
  zuProcess::killAll();
  EXPECT_EQ(zuProcess::wait(a), 255);
  EXPECT_EQ(zuProcess::wait(b), 255);
  EXPECT_EQ(zuProcess::runningCount(), before);
}

// ---- the toolkit

class Toolkit : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"zuTOOLKIT_DIR", "zuTOOLKIT_VERSION", "PATH", "mkENV_DIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    root_ = fs::temp_directory_path() / ("zutoolkit_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // Each launcher writes its name and arguments to a file beside it.
    for (const char* launcher : {"zudo", "zudow", "mkgo", "mkgow"}) {
      const fs::path script = root_ / "kit" / "bin" / launcher;
      fs::create_directories(script.parent_path());
      std::ofstream(script) << "#!/bin/sh\necho " << launcher << " \"$@\" >> \"" << (root_ / "launched").string()
                            << "\"\necho " << launcher << ":\"$*\"\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    unsetenv("zuTOOLKIT_DIR");
    unsetenv("zuTOOLKIT_VERSION");
    unsetenv("mkENV_DIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(root_);
  }
  std::string kit() const { return (root_ / "kit").string(); }
  void writeVersion(const std::string& text) { std::ofstream(root_ / "kit" / "zutoolkit.version") << text; }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  fs::path root_;
};

TEST_F(Toolkit, FolderFromVariableOrPath) {
  struct Case {
    std::optional<std::string> variable;
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {kit(), "/usr/bin:/bin", kit()},
      {std::nullopt, "/nonexistent:" + kit() + "/bin:/usr/bin:/bin", kit()},
      {std::nullopt, kit() + "/bin/:/usr/bin:/bin", kit()},
      {std::nullopt, "/usr/bin:/bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.variable) {
      setenv("zuTOOLKIT_DIR", c.variable->c_str(), 1);
    } else {
      unsetenv("zuTOOLKIT_DIR");
    }
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(zuProcess::findToolkitDir(), c.expected);
    const char* published = std::getenv("zuTOOLKIT_DIR");
    EXPECT_EQ(published ? std::string(published) : std::string(), c.expected);
  }
}

TEST_F(Toolkit, FolderFoundOnPathIsPublishedToChildren) {
  setenv("PATH", ("/nonexistent:" + kit() + "/bin:/usr/bin:/bin").c_str(), 1);
  ASSERT_EQ(zuProcess::findToolkitDir(), kit());
  const char* arguments[] = {"-c", "printf %s \"$zuTOOLKIT_DIR\""};
  EXPECT_EQ(zuProcess::execute("/bin/sh", arguments, 2, false), kit());
}

TEST_F(Toolkit, VersionFromVariableOrFile) {
  struct Case {
    const char* variable;
    const char* file;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, "version = 1.2.3\n", "1.2.3"},
      {nullptr, "2.0.1\r\n", "2.0.1"},
      {nullptr, "v = 1.0\nsecond = 2\n", "1.0"},
      {nullptr, "version = 0123456789012345678901234567890123456789\n", "0123456789012345678901234567890"},
      {"9.9.9", "version = 1.2.3\n", "9.9.9"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    fs::remove(root_ / "kit" / "zutoolkit.version");
    if (c.file) writeVersion(c.file);
    if (c.variable) {
      setenv("zuTOOLKIT_VERSION", c.variable, 1);
    } else {
      unsetenv("zuTOOLKIT_VERSION");
    }
    EXPECT_EQ(zuProcess::findToolkitVersion(kit().c_str()), c.expected);
    const char* published = std::getenv("zuTOOLKIT_VERSION");
    EXPECT_EQ(published ? std::string(published) : std::string(), c.expected);
  }
  unsetenv("zuTOOLKIT_VERSION");
  EXPECT_EQ(zuProcess::findToolkitVersion(nullptr), "");
}

// The launchers are chosen by the process's toolkit, found once per process: a child copy of this
// test program, started with the fake toolkit on its PATH, checks them.
TEST(ToolkitChild, Launchers) {
  const char* record = std::getenv("ZU_TOOLKIT_TEST_RECORD");
  if (!record) GTEST_SKIP() << "run by Toolkit.LaunchersInAFreshProcess";
  ASSERT_TRUE(zuProcess::hasToolkit());
  const char* options[] = {"-v", "--force"};
  EXPECT_EQ(zuProcess::wait(zuProcess::startToolkitCommand(options, 2)), 0);
  const char* build[] = {"-v", "build"};
  EXPECT_EQ(zuProcess::wait(zuProcess::startToolkitCommand(build, 2, "Build")), 0);
  setenv("mkENV_DIR", std::getenv("ZU_TOOLKIT_TEST_MKENV"), 1);
  EXPECT_EQ(zuProcess::wait(zuProcess::startToolkitCommand(build, 2)), 0);
  EXPECT_EQ(zuProcess::wait(zuProcess::startToolkitCommand(build, 2, "Build")), 0);
  const char* other[] = {"other"};
  EXPECT_EQ(zuProcess::wait(zuProcess::startToolkitCommand(other, 1)), 0);
  const char* hello[] = {"hello", "world"};
  EXPECT_EQ(zuProcess::runToolkit(hello, 2), "zudo:hello world\n");
}

TEST_F(Toolkit, LaunchersInAFreshProcess) {
  fs::create_directories(root_ / "mkenv" / "cmd" / "scripts");
  std::ofstream(root_ / "mkenv" / "cmd" / "scripts" / "mkgo-build.py") << "";
  setenv("PATH", (kit() + "/bin:/usr/bin:/bin").c_str(), 1);
  setenv("ZU_TOOLKIT_TEST_RECORD", "1", 1);
  setenv("ZU_TOOLKIT_TEST_MKENV", (root_ / "mkenv").c_str(), 1);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  const char* arguments[] = {"--gtest_filter=ToolkitChild.Launchers"};
  Output output;
  const int32_t code = zuProcess::wait(zuProcess::start(self.c_str(), arguments, 1, output.callback()));
  unsetenv("ZU_TOOLKIT_TEST_RECORD");
  unsetenv("ZU_TOOLKIT_TEST_MKENV");
  EXPECT_EQ(code, 0) << output.get();
  std::ifstream launched(root_ / "launched");
  std::string all((std::istreambuf_iterator<char>(launched)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            "zudow -v --force\n"
            "zudo -v build\n"
            "mkgow -v build\n"
            "mkgo -v build\n"
            "zudow other\n"
            "zudo hello world\n");
}

TEST(ToolkitAbsent, CommandsReportAMissingToolkit) {
  if (zuProcess::hasToolkit()) GTEST_SKIP() << "a toolkit is installed here";
  const char* arguments[] = {"x"};
  EXPECT_FALSE(zuProcess::startToolkitCommand(arguments, 1));
  EXPECT_EQ(zuProcess::runToolkit(arguments, 1), "");
}

}  // namespace
