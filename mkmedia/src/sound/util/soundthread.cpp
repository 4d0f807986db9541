#include "mkmedia/src/sound/util/soundthread.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/os/thread.h"

namespace mk::sound {
namespace {

struct ThreadEnds {
  std::mutex mutex;
  std::condition_variable ended;
  uint64_t count = 0;
};

// Threads may end while statics are destroyed, so the record is built once in static storage and
// never destroyed; it is not a heap block, so the exit's leak report does not count it.
ThreadEnds& threadEnds() {
  alignas(ThreadEnds) static unsigned char storage[sizeof(ThreadEnds)];
  static ThreadEnds* ends = new (storage) ThreadEnds;
  return *ends;
}

}  // namespace

void setThreadName(const char* name) { platform::os::setCurrentThreadName(name); }

int processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : int(n);
}

uint64_t threadEndCount() {
  ThreadEnds& ends = threadEnds();
  std::lock_guard lock(ends.mutex);
  return ends.count;
}

void noteThreadEnd() {
  ThreadEnds& ends = threadEnds();
  {
    std::lock_guard lock(ends.mutex);
    ++ends.count;
  }
  ends.ended.notify_all();
}

void waitThreadEnd(uint64_t seen, int timeoutMs) {
  ThreadEnds& ends = threadEnds();
  std::unique_lock lock(ends.mutex);
  ends.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ends.count != seen; });
}

}  // namespace mk::sound
