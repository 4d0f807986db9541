#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::os {

// Where a child's standard error goes.
enum class ErrorOutput {
  Discard,         // /dev/null
  Inherit,         // this process's standard error
  Pipe,            // a pipe of its own (Process::readError)
  MergeWithOutput, // the output pipe
};

struct ProcessOptions {
  ErrorOutput errorOutput = ErrorOutput::Discard;
  std::string workingDirectory;  // empty: this process's current folder
};

// A child program started with an argument vector (no shell), its standard input on /dev/null and its
// standard output on a pipe. Each child leads a process group of its own, so killTree reaches every
// descendant that stayed in it. A child must be waited for (or killed and waited for) before the
// object goes, else it stays a zombie until this process ends.
class Process {
 public:
  // The exit code reported for a child ended by a signal (killed), as a forced termination reports it.
  static constexpr int kKilledExitCode = 255;

  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // `program` with a '/' is run as that path; a plain name is searched on PATH. The arguments follow
  // argv[0] (which is `program`). Nothing when the program cannot be started (errno tells why).
  static std::optional<Process> start(const std::string& program, const std::vector<std::string>& arguments,
                                      const ProcessOptions& options = {});

  // Runs a command line through /bin/sh -c, for callers whose job is to run a command line. The
  // arguments reach the command as "$1", "$2" ... without being parsed by the shell.
  static std::optional<Process> startShell(const std::string& commandLine,
                                           const std::vector<std::string>& arguments = {},
                                           const ProcessOptions& options = {});

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !reaped_; }

  // Blocking reads of the output (and of the error pipe when asked for one): the number of bytes,
  // 0 at the end (every writer gone), -1 on error.
  ptrdiff_t readOutput(void* buffer, size_t size);
  ptrdiff_t readError(void* buffer, size_t size);
  // Reads the output to its end.
  std::string readAllOutput();
  int outputFd() const { return outputFd_; }
  int errorFd() const { return errorFd_; }
  void closeOutput();

  // Waits for the child and returns its exit code: the code it exited with, kKilledExitCode when a
  // signal ended it, -1 when there is no child. Later calls return the same code.
  int wait();
  // Waits at most `timeoutMs`; nothing when the child is still running then.
  std::optional<int> waitFor(int timeoutMs);

  // Kills the child and every process of its group with SIGKILL (descendants that left the group
  // with setsid are out of reach). False when there was nothing to kill.
  bool killTree();

 private:
  void closeFds();
  bool reapIfDone(bool block);

  pid_t pid_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
};

}  // namespace platform::os
