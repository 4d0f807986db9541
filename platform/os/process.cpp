#include "platform/os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/clock.h"

extern char** environ;

namespace platform::os {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return Process::kKilledExitCode;
}

ptrdiff_t readFd(int fd, void* buffer, size_t size) {
  if (fd < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      outputFd_(std::exchange(other.outputFd_, -1)),
      errorFd_(std::exchange(other.errorFd_, -1)),
      reaped_(std::exchange(other.reaped_, false)),
      exitCode_(std::exchange(other.exitCode_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    closeFds();
    if (running()) reapIfDone(false);
    pid_ = std::exchange(other.pid_, -1);
    outputFd_ = std::exchange(other.outputFd_, -1);
    errorFd_ = std::exchange(other.errorFd_, -1);
    reaped_ = std::exchange(other.reaped_, false);
    exitCode_ = std::exchange(other.exitCode_, -1);
  }
  return *this;
}

Process::~Process() {
  closeFds();
  if (running()) reapIfDone(false);
}

std::optional<Process> Process::start(const std::string& program, const std::vector<std::string>& arguments,
                                      const ProcessOptions& options) {
  if (program.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  Pipe output;
  Pipe error;
  if (!output.open()) return std::nullopt;
  if (options.errorOutput == ErrorOutput::Pipe && !error.open()) {
    output.close();
    return std::nullopt;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copy; every other descriptor of ours is close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
  switch (options.errorOutput) {
    case ErrorOutput::Discard:
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      break;
    case ErrorOutput::Inherit:
      break;
    case ErrorOutput::Pipe:
      posix_spawn_file_actions_adddup2(&actions, error.write, STDERR_FILENO);
      break;
    case ErrorOutput::MergeWithOutput:
      posix_spawn_file_actions_adddup2(&actions, output.write, STDERR_FILENO);
      break;
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own (for the tree kill), default signal handling and no blocked signals, whatever
  // this process has set for itself.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  bool plainName = program.find('/') == std::string::npos;
  int result = plainName
                   ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                   : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  // Our copies of the write ends go, so a read sees the end once the child's side closes.
  ::close(output.write);
  output.write = -1;
  if (error.write >= 0) {
    ::close(error.write);
    error.write = -1;
  }
  if (result != 0) {
    output.close();
    error.close();
    errno = result;
    return std::nullopt;
  }

  Process process;
  process.pid_ = pid;
  process.outputFd_ = output.read;
  process.errorFd_ = error.read;
  return process;
}

std::optional<Process> Process::startShell(const std::string& commandLine,
                                           const std::vector<std::string>& arguments,
                                           const ProcessOptions& options) {
  std::vector<std::string> shellArguments{"-c", commandLine, "sh"};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  return start("/bin/sh", shellArguments, options);
}

ptrdiff_t Process::readOutput(void* buffer, size_t size) { return readFd(outputFd_, buffer, size); }

ptrdiff_t Process::readError(void* buffer, size_t size) { return readFd(errorFd_, buffer, size); }

std::string Process::readAllOutput() {
  std::string text;
  char buffer[4096];
  ptrdiff_t n;
  while ((n = readOutput(buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

void Process::closeOutput() {
  if (outputFd_ >= 0) ::close(outputFd_);
  outputFd_ = -1;
}

void Process::closeFds() {
  closeOutput();
  if (errorFd_ >= 0) ::close(errorFd_);
  errorFd_ = -1;
}

bool Process::reapIfDone(bool block) {
  if (pid_ <= 0) return false;
  if (reaped_) return true;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return false;
    if (r < 0) {
      // Reaped elsewhere (or SIGCHLD ignored): the code is lost.
      reaped_ = true;
      exitCode_ = -1;
      return true;
    }
    reaped_ = true;
    exitCode_ = exitCodeOf(status);
    return true;
  }
}

int Process::wait() {
  if (pid_ <= 0) return -1;
  reapIfDone(true);
  return exitCode_;
}

std::optional<int> Process::waitFor(int timeoutMs) {
  if (pid_ <= 0) return -1;
  int64_t deadline = performanceCounter() + int64_t(timeoutMs) * 1000000;
  int64_t pause = 100000;  // 0.1 ms, growing to 5 ms
  for (;;) {
    if (reapIfDone(false)) return exitCode_;
    int64_t left = deadline - performanceCounter();
    if (left <= 0) return std::nullopt;
    sleepNanoseconds(pause < left ? pause : left);
    if (pause < 5000000) pause *= 2;
  }
}

bool Process::killTree() {
  if (pid_ <= 0) return false;
  // The group id is the child's pid; while the child is not reaped that id cannot be reused.
  bool killed = kill(-pid_, SIGKILL) == 0;
  if (!killed && !reaped_) killed = kill(pid_, SIGKILL) == 0;
  return killed;
}

}  // namespace platform::os
