/*
 * Starts real child programs and checks their output, exit codes, working folder and the killing
 * of whole process trees. Most tests follow the same path: start gives an optional process, its
 * output is read to the end, and then wait gives the exit code. The children are common system
 * tools, looked up on PATH or named by their full path.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tests/test_support.h"

namespace {

using platform::os::ErrorOutput;
using platform::os::Process;
using platform::os::ProcessOptions;

// A killed grandchild is re-parented, and whoever reaps it may take a moment (or never, in a
// container whose first process reaps nothing): dead means gone or a zombie.
bool endedOrZombie(pid_t pid) {
  // 500 tries with 2 ms between them give the process about one second to end.
  for (int i = 0; i < 500; ++i) {
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char buffer[512] = {};
      size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
      std::fclose(f);
      stat.assign(buffer, n);
    }
    // No text means that /proc has no entry for the pid any more.
    if (stat.empty()) return true;
    // The program name stands in parentheses and may contain a closing one itself, so the last one
    // is searched for. In "12 (sleep) Z 1" it is at position 9, and the state letter is two
    // further on, at 11.
    size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
    usleep(2000);
  }
  return false;
}

struct OutputCase {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::string expectedOutput;
  int expectedExitCode;
};

class ProcessOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ProcessOutput, CapturesOutputAndExitCode) {
  const OutputCase& c = GetParam();
  std::optional<Process> process = Process::start(c.program, c.arguments);
  ASSERT_TRUE(process.has_value());
  // Read before waiting: a child that writes more than the pipe holds, such as the case with
  // 200000 bytes, blocks until someone reads and would never exit.
  EXPECT_EQ(process->readAllOutput(), c.expectedOutput);
  EXPECT_EQ(process->wait(), c.expectedExitCode);
  EXPECT_EQ(process->wait(), c.expectedExitCode) << "a second wait returns the same code";
}

// In the killed case $$ is the shell's own pid, so it ends itself by signal; what it printed
// before must still be readable.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessOutput,
    ::testing::Values(
        OutputCase{"PlainNameFoundOnPath", "echo", {"hello", "world"}, "hello world\n", 0},
        OutputCase{"AbsolutePath", "/bin/sh", {"-c", "printf abc; exit 3"}, "abc", 3},
        // Arguments reach the child as they are: nothing is split, quoted or expanded.
        OutputCase{"ArgumentsAreNotParsed", "printf", {"%s|", "a b", "\"q\"", "$HOME", "*"},
                   "a b|\"q\"|$HOME|*|", 0},
        OutputCase{"OutputLargerThanAPipe", "/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' x"},
                   std::string(200000, 'x'), 0},
        OutputCase{"KilledChildReports255", "/bin/sh", {"-c", "printf before; kill -9 $$"}, "before",
                   Process::kKilledExitCode}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Process, ShellRunsTheCommandLineAndPassesArgumentsAsIs) {
  // The shell interprets the command line but not the arguments, which it sees through "$@". Its
  // printf repeats the format for each of the three, so every one is followed by a comma.
  std::optional<Process> process = Process::startShell("printf '%s,' \"$@\"; exit 7", {"x y", "$(id)", ";"});
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(process->readAllOutput(), "x y,$(id),;,");
  EXPECT_EQ(process->wait(), 7);
}

TEST(Process, MissingProgramDoesNotStart) {
  // A program that cannot be run is reported by start itself, not later through an exit code.
  EXPECT_FALSE(Process::start("/nonexistent/program", {}).has_value());
  EXPECT_FALSE(Process::start("no-such-program-anywhere-on-path", {}).has_value());
  EXPECT_FALSE(Process::start("", {}).has_value());
}

TEST(Process, ErrorOutputTable) {
  const char* script = "printf out; printf err >&2";
  struct Case {
    ErrorOutput mode;
    const char* output;
    const char* error;
  } cases[] = {
      {ErrorOutput::Discard, "out", ""},
      {ErrorOutput::Pipe, "out", "err"},
      {ErrorOutput::MergeWithOutput, "outerr", ""},
  };
  for (const Case& c : cases) {
    ProcessOptions options;
    options.errorOutput = c.mode;
    std::optional<Process> process = Process::start("/bin/sh", {"-c", script}, options);
    ASSERT_TRUE(process.has_value());
    // Reading all output first cannot block the child in Pipe mode, since the three bytes of error
    // text fit in their own pipe.
    EXPECT_EQ(process->readAllOutput(), c.output);
    std::string error;
    char buffer[64];
    ptrdiff_t n;
    // The mode is tested first, so the error stream is read only when it has a pipe of its own; in
    // the other modes `error` stays empty.
    while (c.mode == ErrorOutput::Pipe && (n = process->readError(buffer, sizeof buffer)) > 0) {
      error.append(buffer, size_t(n));
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(process->wait(), 0);
  }
}

TEST(Process, RunsInTheGivenFolder) {
  platform_test::TempFolder folder;
  ProcessOptions options;
  options.workingDirectory = folder.path();
  std::optional<Process> process = Process::start("pwd", {}, options);
  ASSERT_TRUE(process.has_value());
  EXPECT_EQ(process->readAllOutput(), folder.path() + "\n");
  EXPECT_EQ(process->wait(), 0);
}

TEST(Process, WaitForTimesOutThenKillReports255) {
  std::optional<Process> process = Process::start("sleep", {"30"});
  ASSERT_TRUE(process.has_value());
  // The sleep outlasts this wait. Running out of time gives no value and leaves the child running.
  EXPECT_FALSE(process->waitFor(20).has_value());
  EXPECT_TRUE(process->running());
  EXPECT_TRUE(process->killTree());
  EXPECT_EQ(process->waitFor(5000), std::optional<int>(Process::kKilledExitCode));
  EXPECT_FALSE(process->running());
}

TEST(Process, TreeKillEndsGrandchildren) {
  // The child starts a grandchild that would keep the output pipe open for 30 s, reports its pid,
  // and waits for it.
  std::optional<Process> process = Process::start("/bin/sh", {"-c", "sleep 30 & echo $!; wait"});
  ASSERT_TRUE(process.has_value());
  char buffer[32] = {};
  // One byte is left free, so the zeroed buffer stays terminated.
  ptrdiff_t n = process->readOutput(buffer, sizeof buffer - 1);
  ASSERT_GT(n, 0);
  // stol stops at the newline that echo adds after the number.
  pid_t grandchild = pid_t(std::stol(std::string(buffer, size_t(n))));
  ASSERT_GT(grandchild, 0);
  // Signal 0 delivers nothing and only asks whether the process exists. Without this check, the
  // test could pass with a grandchild that never ran.
  ASSERT_EQ(kill(grandchild, 0), 0) << "the grandchild runs";

  EXPECT_TRUE(process->killTree());
  EXPECT_EQ(process->wait(), Process::kKilledExitCode);
  // The pipe reaches its end only when the grandchild, which holds it too, is gone.
  EXPECT_EQ(process->readOutput(buffer, sizeof buffer), 0);
  EXPECT_TRUE(endedOrZombie(grandchild));
}

TEST(Process, EmptyProcessHasNoExitCode) {
  Process none;
  // -1 stands apart from kKilledExitCode, which a killed child reports.
  EXPECT_EQ(none.wait(), -1);
  EXPECT_FALSE(none.killTree());
}

}  // namespace
