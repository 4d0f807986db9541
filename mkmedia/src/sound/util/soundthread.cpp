#include "soundthread.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os/thread.h"

namespace mk::sound {
namespace {

struct ThreadEnds {
  std::mutex mutex;
  std::condition_variable ended;
  uint64_t count = 0;
};

ThreadEnds& threadEnds() {
  static ThreadEnds* ends = new ThreadEnds;  // threads may end while statics are destroyed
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
