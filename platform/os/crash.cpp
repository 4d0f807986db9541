/*
 * Writes a crash report when a fatal signal arrives, then lets that signal end the process.
 * installCrashHandler stores the settings and routes the signals to onCrash, where the first
 * thread to claim crashingThread opens the file and has writeReport fill it. The other threads are
 * asked for their stacks one at a time by a realtime signal; its handler, onDumpRequest, hands the
 * frames over in shared static buffers guarded by dumpState. An alternate signal stack belongs to
 * one thread, so each thread that wants one must call prepareThreadForCrashReports itself.
 */
#include "platform/os/crash.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os/stacktrace.h"
#include "platform/os/stacktrace_internal.h"
#include "platform/os/write_all.h"

// The handler works with system calls and fixed buffers up to the symbolising, which needs libdw and
// so the heap; every line is written as soon as it is known, so whatever comes before a failure there
// stays in the report.

namespace platform::os {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr int kMaxFrames = 64;
// The whole report is built on this stack, symbolising and several 4 KB buffers included, so it is
// far larger than a plain handler needs.
constexpr size_t kAlternateStackSize = 256 * 1024;
// A report that hangs (a lock held by the crashed code) still ends the process.
constexpr unsigned kWatchdogSeconds = 30;
constexpr int kThreadAnswerMs = 300;
constexpr int kMaxOtherThreads = 256;

// Serialises installing and uninstalling. The handler does not take it, as the crashed thread
// might be holding it.
std::mutex installMutex;
bool installed = false;
CrashHandlerSettings settings;
// What was registered before the first install, in the order of kCrashSignals, for
// uninstallCrashHandler to put back.
struct sigaction previousActions[kCrashSignalCount];
struct sigaction previousDumpAction;
int dumpSignal = 0;
// Static so that the handler needs no allocation. Holds the configured path, or what choosePath
// writes at the time of the crash.
char reportPath[4096];

// Thread id of the one that reports, 0 while there is none. It is not reset, since the process
// ends afterwards.
std::atomic<int> crashingThread{0};

// Hand-over of one other thread's stack: idle -> requested -> capturing -> done.
enum DumpState : int { kDumpIdle, kDumpRequested, kDumpCapturing, kDumpDone };
// The reporting thread sets requested and idle, the asked thread capturing and done. dumpFrames,
// dumpFrameCount and dumpPc belong to the asked thread while it captures and may be read only once
// the state is done.
std::atomic<int> dumpState{kDumpIdle};
std::atomic<int> dumpTarget{0};
void* dumpFrames[kMaxFrames];
int dumpFrameCount = 0;
void* dumpPc = nullptr;

// The instruction that the signal interrupted; null without a context or on an architecture not
// handled here.
void* programCounter(const void* context) {
  if (context == nullptr) return nullptr;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

// Captures the stack from inside a signal handler and drops the handler's own frames: the interrupted
// code starts at the frame whose address is the context's program counter.
int captureInterrupted(void** frames, int maxFrames, void* pc, bool& firstIsPc) {
  // Eight entries more than a report holds, to make up for the handler frames that are dropped.
  void* raw[kMaxFrames + 8];
  int count = captureStack(raw, kMaxFrames + 8, 0);
  int first = 0;
  firstIsPc = false;
  if (pc != nullptr) {
    // With raw = {handler, trampoline, pc, caller} the match is at index 2 and the result is {pc,
    // caller}.
    for (int i = 0; i < count; ++i) {
      if (raw[i] == pc) {
        first = i;
        firstIsPc = true;
        break;
      }
    }
  }
  int n = 0;
  if (!firstIsPc && pc != nullptr) {
    // The unwinder did not cross the signal frame: report the faulting address alone first.
    frames[n++] = pc;
    firstIsPc = true;
  }
  // When no frame matched, `first` is still 0, so the handler's own frames follow the address put
  // in front.
  for (int i = first; i < count && n < maxFrames; ++i) frames[n++] = raw[i];
  return n;
}

// Runs on the thread being asked, in the middle of whatever it was doing, so errno is put back at
// the end. The target check ignores a signal meant for a thread whose turn is over.
void onDumpRequest(int, siginfo_t*, void* context) {
  int saved = errno;
  if (int(gettid()) == dumpTarget.load()) {
    int expected = kDumpRequested;
    // Only a request that still stands may be answered. If the reporting thread has given up and
    // set the state to idle, this fails and the shared buffers stay untouched.
    if (dumpState.compare_exchange_strong(expected, kDumpCapturing)) {
      bool firstIsPc = false;
      void* pc = programCounter(context);
      dumpFrameCount = captureInterrupted(dumpFrames, kMaxFrames, pc, firstIsPc);
      dumpPc = firstIsPc ? pc : nullptr;
      // Must come last: the reporting thread reads the frames as soon as it sees this value.
      dumpState.store(kDumpDone);
    }
  }
  errno = saved;
}

// Buffered writer over a file descriptor; remembers the first failure.
class ReportWriter {
 public:
  explicit ReportWriter(int fd) : fd_(fd) {}

  void text(const char* s) {
    if (s == nullptr) return;
    bytes(s, std::strlen(s));
  }
  // Copies in pieces, so input longer than the buffer is fine: 5000 bytes into an empty writer
  // store 4096, flush, then store the other 904.
  void bytes(const char* s, size_t n) {
    while (n > 0) {
      if (used_ == sizeof buffer_) flush();
      size_t room = sizeof buffer_ - used_;
      size_t part = n < room ? n : room;
      std::memcpy(buffer_ + used_, s, part);
      used_ += part;
      s += part;
      n -= part;
    }
  }
  void decimal(long long value) {
    char digits[24];
    int i = sizeof digits;
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive value
    // does not fit the signed type. Digits are then filled from the end of the array, and the
    // do-while still prints one for 0.
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : value;
    do {
      digits[--i] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (negative) digits[--i] = '-';
    bytes(digits + i, sizeof digits - i);
  }
  // For values that are not negative. `width` is a minimum: 5 with width 2 gives 05, while 2024
  // with width 2 stays 2024.
  void padded(long long value, int width) {
    char digits[24];
    int i = sizeof digits;
    for (int k = 0; k < width || value != 0; ++k) {
      digits[--i] = char('0' + value % 10);
      value /= 10;
    }
    bytes(digits + i, sizeof digits - i);
  }
  // `width` is the least number of digits; only leading zeros beyond it are dropped. 0x1a0 prints
  // as 0x1a0 with width 1 and as 0x00000000000001a0 with 16, and zero with width 1 still prints
  // 0x0.
  void hex(uintptr_t value, int width = 16) {
    char digits[2 + 16];
    digits[0] = '0';
    digits[1] = 'x';
    for (int i = 0; i < 16; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
    int skip = 0;
    while (skip < 16 - width && digits[2 + skip] == '0') ++skip;
    bytes(digits, 2);
    bytes(digits + 2 + skip, 16 - skip);
  }
  // After a failed write the buffer is just emptied, so the rest of the report runs through
  // without output and the failure shows in failed() at the end.
  void flush() {
    if (!failed_ && !writeAll(fd_, buffer_, used_)) failed_ = true;
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
  size_t used_ = 0;
  char buffer_[4096];
};

const char* signalCodeText(int signal, int code) {
  // These two codes mean the same for every signal; the ones below depend on the signal, so they
  // are looked up per signal. An empty result makes writeReport leave the text out.
  if (code == SI_USER) return "sent by kill";
  if (code == SI_TKILL) return "raised by the process";
  switch (signal) {
    case SIGSEGV:
      if (code == SEGV_MAPERR) return "address not mapped";
      if (code == SEGV_ACCERR) return "access not permitted";
      break;
    case SIGBUS:
      if (code == BUS_ADRALN) return "misaligned address";
      if (code == BUS_ADRERR) return "no such physical address";
      if (code == BUS_OBJERR) return "object error";
      break;
    case SIGFPE:
      if (code == FPE_INTDIV) return "integer division by zero";
      if (code == FPE_INTOVF) return "integer overflow";
      if (code == FPE_FLTDIV) return "floating-point division by zero";
      break;
    case SIGILL:
      if (code == ILL_ILLOPC) return "illegal opcode";
      if (code == ILL_PRVOPC) return "privileged opcode";
      break;
  }
  return "";
}

// The name the system shows for a thread, read into `out`.
void threadNameOf(int tid, char* out, size_t size) {
  // Emptied first, so every failure below leaves a valid empty name. The path is put together by
  // hand to stay clear of library formatting in a signal handler.
  out[0] = '\0';
  char path[64] = "/proc/self/task/";
  size_t len = std::strlen(path);
  char digits[16];
  int i = sizeof digits;
  unsigned v = unsigned(tid);
  do {
    digits[--i] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::memcpy(path + len, digits + i, sizeof digits - i);
  len += sizeof digits - i;
  // Six bytes: the five characters and the terminator.
  std::memcpy(path + len, "/comm", 6);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = read(fd, out, size - 1);
  close(fd);
  if (n <= 0) return;
  // The kernel ends the name with a newline, which would break the heading's quotes.
  if (out[n - 1] == '\n') --n;
  out[n] = '\0';
}

void writeRegisters(ReportWriter& w, const void* context) {
  if (context == nullptr) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  static const struct {
    const char* name;
    int index;
  } kRegisters[] = {
      {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"efl", REG_EFL}, {"rax", REG_RAX},
      {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI},
      {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12},
      {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15},
  };
  w.text("registers:\n");
  int column = 0;
  for (const auto& r : kRegisters) {
    w.text("  ");
    w.text(r.name);
    // r8 and r9 get an extra blank to line up with the three-letter names.
    w.text(std::strlen(r.name) == 2 ? "  " : " ");
    w.hex(uintptr_t(uc->uc_mcontext.gregs[r.index]));
    if (++column == 4) {
      w.text("\n");
      column = 0;
    }
  }
  if (column != 0) w.text("\n");
#elif defined(__aarch64__)
  w.text("registers:\n");
  for (int i = 0; i < 31; ++i) {
    w.text("  x");
    w.padded(i, 2);
    w.text(" ");
    w.hex(uc->uc_mcontext.regs[i]);
    if (i % 4 == 3) w.text("\n");
  }
  w.text("  sp  ");
  w.hex(uc->uc_mcontext.sp);
  w.text("  pc  ");
  w.hex(uc->uc_mcontext.pc);
  w.text("\n");
#else
  (void)uc;
#endif
}

// Without a session, or for an address it does not know, a line holds just the number and the
// address.
void writeFrames(ReportWriter& w, Dwfl* session, void** frames, int count, bool firstIsPc) {
  for (int i = 0; i < count; ++i) {
    w.text("  #");
    w.decimal(i);
    w.text(i < 10 ? "  " : " ");
    w.hex(reinterpret_cast<uintptr_t>(frames[i]));
    FrameInfo info;
    // Frame 0 may be the interrupted instruction itself, whereas the others are return addresses,
    // which point behind their call. The flag tells the lookup which kind it gets.
    bool known = session != nullptr &&
                 describeWithSession(session, reinterpret_cast<uintptr_t>(frames[i]),
                                     !(i == 0 && firstIsPc), info);
    if (known) {
      w.text(" in ");
      w.text(info.function.empty() ? "??" : info.function.c_str());
      if (!info.file.empty()) {
        w.text(" at ");
        w.text(info.file.c_str());
        w.text(":");
        w.decimal(info.line);
      }
      w.text(" (");
      const char* slash = std::strrchr(info.module.c_str(), '/');
      w.text(slash != nullptr ? slash + 1 : info.module.c_str());
      w.text("+");
      w.hex(info.moduleOffset, 1);
      w.text(")");
    }
    w.text("\n");
    w.flush();
  }
}

void writeThreadHeading(ReportWriter& w, int tid, const char* note) {
  char name[32];
  threadNameOf(tid, name, sizeof name);
  w.text("\nbacktrace of thread ");
  w.decimal(tid);
  w.text(" \"");
  w.text(name);
  w.text("\"");
  w.text(note);
  w.text(":\n");
}

// Asks each other thread of the process for its stack and writes it.
void writeOtherThreads(ReportWriter& w, Dwfl* session, int self) {
  if (dumpSignal == 0) return;
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char entries[4096];
  int asked = 0;
  // Threads that block the request signal never answer: all waits together stay within this.
  int budget = 20000;  // in 0.1 ms steps
  for (;;) {
    // The system call is used directly because opendir would allocate memory, and the heap may be
    // what crashed.
    long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      // The layout the kernel uses for its records. The name runs on past its declared size, so
      // the step to the next record must come from `length`.
      struct Entry {
        uint64_t inode;
        int64_t next;
        unsigned short length;
        unsigned char type;
        char name[1];
      };
      const auto* entry = reinterpret_cast<const Entry*>(entries + offset);
      offset += entry->length;
      // Leaves out the entries . and .., as thread directories have numeric names.
      if (entry->name[0] < '0' || entry->name[0] > '9') continue;
      int tid = 0;
      for (const char* c = entry->name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      // The count goes up only for threads other than the reporting one; those past
      // kMaxOtherThreads are left out of the report.
      if (tid == self || ++asked > kMaxOtherThreads) continue;

      // The target is set before the state, so a handler that sees the request also sees whom it
      // is for.
      dumpTarget.store(tid);
      dumpState.store(kDumpRequested);
      bool answered = false;
      if (budget > 0 && syscall(SYS_tgkill, getpid(), tid, dumpSignal) == 0) {
        // One thread gets at most 3000 steps of 0.1 ms out of the shared 20000. Six silent threads
        // use up 18000, the seventh gets the remaining 2000, and later ones are listed without
        // being asked.
        for (int waited = 0; waited < kThreadAnswerMs * 10 && budget > 0; ++waited, --budget) {
          if (dumpState.load() == kDumpDone) break;
          timespec pause{0, 100000};
          nanosleep(&pause, nullptr);
        }
        // Withdraws the request. Success means that nobody took it and a late handler will do
        // nothing; failure means the thread has begun or finished its capture.
        int expected = kDumpRequested;
        if (!dumpState.compare_exchange_strong(expected, kDumpIdle)) {
          // Capturing or done: a capture that has begun finishes quickly.
          while (dumpState.load() == kDumpCapturing) {
          }
          answered = true;
        }
      }
      writeThreadHeading(w, tid, "");
      if (answered) {
        writeFrames(w, session, dumpFrames, dumpFrameCount, dumpPc != nullptr);
      } else {
        w.text("  (the thread did not answer)\n");
      }
      // Only now, with the frames written out, may the shared buffers be used for the next thread.
      dumpState.store(kDumpIdle);
      dumpTarget.store(0);
    }
  }
  close(dir);
}

// With the map, addresses that got no symbol can still be matched to a module afterwards.
void copyMemoryMap(ReportWriter& w) {
  w.text("\nmemory map:\n");
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    w.text("  (not readable)\n");
    return;
  }
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    w.bytes(chunk, size_t(n));
  }
  close(fd);
}

void writeLocalTime(ReportWriter& w) {
  time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  w.padded(parts.tm_year + 1900, 4);
  w.text("-");
  w.padded(parts.tm_mon + 1, 2);
  w.text("-");
  w.padded(parts.tm_mday, 2);
  w.text(" ");
  w.padded(parts.tm_hour, 2);
  w.text(":");
  w.padded(parts.tm_min, 2);
  w.text(":");
  w.padded(parts.tm_sec, 2);
}

bool writeReport(int fd, int signal, const siginfo_t* info, const void* context) {
  ReportWriter w(fd);
  int self = int(gettid());
  w.text("crash report\nsignal: ");
  w.decimal(signal);
  w.text(" (");
  w.text(signalName(signal));
  if (info != nullptr) {
    const char* code = signalCodeText(signal, info->si_code);
    if (code[0] != '\0') {
      w.text(", ");
      w.text(code);
    }
  }
  w.text(")\n");
  // An abort has no faulting address; for a signal raised by the process that part of siginfo
  // holds the sender's ids instead.
  if (info != nullptr && signal != SIGABRT) {
    w.text("fault address: ");
    w.hex(reinterpret_cast<uintptr_t>(info->si_addr));
    w.text("\n");
  }
  w.text("time: ");
  writeLocalTime(w);
  w.text("\nprocess: ");
  w.decimal(getpid());
  char program[1024];
  ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n > 0) {
    program[n] = '\0';
    w.text(" ");
    w.text(program);
  }
  w.text("\n");
  writeRegisters(w, context);
  // Sends out the signal, time and registers before the unwinding and symbol lookup begin, as
  // either may crash in turn.
  w.flush();

  void* frames[kMaxFrames];
  bool firstIsPc = false;
  int count = captureInterrupted(frames, kMaxFrames, programCounter(context), firstIsPc);
  // Symbols come from a session of this report's own: the shared one may be locked by the thread
  // that crashed.
  Dwfl* session = openProcessSession();
  writeThreadHeading(w, self, " (crashed)");
  writeFrames(w, session, frames, count, firstIsPc);
  writeOtherThreads(w, session, self);
  copyMemoryMap(w);
  w.text("\nend of report\n");
  w.flush();
  closeProcessSession(session);
  return !w.failed();
}

void restoreDefault(int signal) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void onCrash(int signal, siginfo_t* info, void* context) {
  int self = int(gettid());
  int expected = 0;
  // When the claim fails, `expected` receives the id of the thread that holds it. That separates a
  // crash inside the report from a second thread crashing meanwhile.
  if (!crashingThread.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      // The report itself crashed: let the signal end the process.
      restoreDefault(signal);
      raise(signal);
      return;
    }
    // Another thread is reporting and will end the process.
    for (;;) pause();
  }

  markCrashingThread();

  // The program may have its own SIGALRM handler, which would swallow the watchdog; with the
  // default action the alarm ends the process.
  struct sigaction alarmAction{};
  alarmAction.sa_handler = SIG_DFL;
  sigemptyset(&alarmAction.sa_mask);
  sigaction(SIGALRM, &alarmAction, nullptr);
  alarm(kWatchdogSeconds);

  bool report = true;
  if (settings.choosePath != nullptr) {
    reportPath[0] = '\0';
    // A refusal or an empty path skips the report and the `reported` callback as well.
    report = settings.choosePath(reportPath, sizeof reportPath, settings.user) && reportPath[0] != '\0';
    reportPath[sizeof reportPath - 1] = '\0';
  }
  if (report) {
    CrashReportOutcome outcome;
    outcome.signal = signal;
    outcome.path = reportPath;
    // An older report at the path is overwritten, and a path whose last component is a symbolic
    // link is refused.
    int fd = open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      bool ok = writeReport(fd, signal, info, context);
      // The call stands on the left of && so that it runs even after a failed write; the same
      // holds for close below.
      ok = fsync(fd) == 0 && ok;
      struct stat st;
      // Remembered before the close, so that a device or pipe named as the path is not removed
      // after a failure.
      bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      ok = close(fd) == 0 && ok;
      // A partial report would be taken for a whole one: it goes.
      if (!ok && regular) unlink(reportPath);
      outcome.written = ok;
    }
    // Called also when the file could not be opened, so the callback has to look at the outcome.
    if (settings.reported != nullptr) settings.reported(outcome, settings.user);
  }

  // The signal is blocked while its handler runs, so the raised one stays pending until onCrash
  // returns and then takes the default action. The process thus ends with the original signal as
  // its status.
  restoreDefault(signal);
  raise(signal);
}

// Frees the thread's alternate stack when the thread ends. It is switched off before the
// unmapping, since the kernel would otherwise still deliver signals on memory that is gone.
thread_local struct AlternateStack {
  void* memory = nullptr;
  ~AlternateStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAlternateStackSize);
  }
} alternateStack;

}  // namespace

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// Affects only the calling thread; calling it again does nothing. Without an alternate stack a
// stack overflow could not be reported, because the handler would have no room to run. False
// leaves the thread as it was.
bool prepareThreadForCrashReports() {
  if (alternateStack.memory != nullptr) return true;
  void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAlternateStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAlternateStackSize);
    return false;
  }
  alternateStack.memory = memory;
  return true;
}

bool installCrashHandler(const CrashHandlerSettings& newSettings) {
  std::lock_guard<std::mutex> lock(installMutex);
  // A fixed path must fit with its terminator, so it has at most 4095 characters. It may be empty
  // only when choosePath supplies one at the crash.
  if (newSettings.choosePath == nullptr &&
      (newSettings.reportPath.empty() || newSettings.reportPath.size() >= sizeof reportPath)) {
    return false;
  }
  if (!prepareThreadForCrashReports()) return false;

  settings = newSettings;
  std::memcpy(reportPath, settings.reportPath.c_str(), settings.reportPath.size() + 1);

  // Warm the unwinder up now: its first use loads and indexes unwind tables.
  void* warm[4];
  captureStack(warm, 4, 0);

  // A repeated call only replaces the settings. Registering again would save onCrash as the
  // previous action, and uninstalling would then put it back.
  if (installed) return true;

  if (dumpSignal == 0) dumpSignal = SIGRTMIN + 5;
  struct sigaction dump{};
  dump.sa_sigaction = onDumpRequest;
  // SA_RESTART lets most system calls of the asked thread carry on after the capture instead of
  // failing with EINTR.
  dump.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&dump.sa_mask);
  sigaction(dumpSignal, &dump, &previousDumpAction);

  for (int i = 0; i < kCrashSignalCount; ++i) {
    struct sigaction action{};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kCrashSignals[i], &action, &previousActions[i]);
  }
  installed = true;
  return true;
}

// Restores the earlier signal actions. Alternate stacks stay with their threads until those end.
void uninstallCrashHandler() {
  std::lock_guard<std::mutex> lock(installMutex);
  if (!installed) return;
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &previousActions[i], nullptr);
  sigaction(dumpSignal, &previousDumpAction, nullptr);
  installed = false;
}

bool crashHandlerInstalled() {
  std::lock_guard<std::mutex> lock(installMutex);
  return installed;
}

}  // namespace platform::os
