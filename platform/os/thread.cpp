#include "platform/os/thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform::os {

namespace {

// The id is asked of the kernel once per thread: hot paths (lock owners, render-thread checks) ask
// for it on every call, and a system call each time costs more than the work they guard.
thread_local ThreadId cachedThreadId = 0;

// fork() gives the forking thread a new id in the child: the child asks the kernel again.
void forgetThreadIdInChild() { cachedThreadId = 0; }

}  // namespace

ThreadId currentThreadId() {
  if (cachedThreadId == 0) {
    static const int forkHandler = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);
    (void)forkHandler;
    cachedThreadId = ThreadId(gettid());
  }
  return cachedThreadId;
}

NativeThread currentNativeThread() { return NativeThread(pthread_self()); }

namespace {

// Longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
size_t cutAtCharacter(const char* text, size_t limit) {
  size_t length = strnlen(text, limit + 1);
  if (length <= limit) return length;
  size_t cut = limit;
  // Step back over continuation bytes to the lead byte of the character that does not fit.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

bool setThreadName(NativeThread thread, const char* name) {
  if (name == nullptr) return false;
  char shortName[kSystemThreadNameBytes + 1] = {};
  std::memcpy(shortName, name, cutAtCharacter(name, kSystemThreadNameBytes));
  return pthread_setname_np(pthread_t(thread), shortName) == 0;
}

bool setCurrentThreadName(const char* name) { return setThreadName(currentNativeThread(), name); }

std::string systemThreadName(ThreadId thread) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", thread);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[64];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return {};
  std::string name(buffer, size_t(n));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool setThreadAffinity(NativeThread thread, uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (mask & (uint64_t(1) << cpu)) CPU_SET(cpu, &set);
  }
  return pthread_setaffinity_np(pthread_t(thread), sizeof set, &set) == 0;
}

std::vector<int> allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  // The process id names the main thread: a thread that pinned itself does not narrow the answer.
  if (sched_getaffinity(getpid(), sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  return processors;
}

int niceValueForPriority(int level) {
  if (level <= kPriorityIdle) return 19;
  if (level >= kPriorityTimeCritical) return -20;
  switch (level) {
    case kPriorityLowest: return 10;
    case kPriorityBelowNormal: return 5;
    case kPriorityAboveNormal: return -5;
    case kPriorityHighest: return -10;
    default: return level < 0 ? 10 : (level > 0 ? -10 : 0);
  }
}

bool setThreadPriority(ThreadId thread, int level) {
  // On Linux each thread has its own nice value, addressed by its kernel id.
  return setpriority(PRIO_PROCESS, id_t(thread), niceValueForPriority(level)) == 0;
}

}  // namespace platform::os
