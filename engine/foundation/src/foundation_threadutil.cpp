#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/os/thread.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/thread.h"

namespace {

std::mutex contextListMutex_s;
zuThreadContext* contextListHead_s = nullptr;
thread_local zuThreadContext* currentThreadContext_s = nullptr;

thread_local uint16_t threadNumber_t = 0;
thread_local bool threadNumberAssigned_t = false;

std::atomic<uint32_t>& threadNumberCounter() {
  static std::atomic<uint32_t> counter{1000};
  return counter;
}

// Priority index -> Win32 priority level, as the callers were written.
constexpr int kPriorityLevels[] = {
    platform::os::kPriorityNormal, platform::os::kPriorityHighest, platform::os::kPriorityLowest,
    platform::os::kPriorityTimeCritical, platform::os::kPriorityIdle};

void pushContext(zuThreadContext* context) {
  std::lock_guard<std::mutex> lock(contextListMutex_s);
  context->next = contextListHead_s;
  contextListHead_s = context;
}

void unlinkContext(zuThreadContext* context) {
  std::lock_guard<std::mutex> lock(contextListMutex_s);
  for (zuThreadContext** link = &contextListHead_s; *link; link = &(*link)->next) {
    if (*link == context) {
      *link = context->next;
      break;
    }
  }
  context->next = nullptr;
}

struct StartHandshake {
  std::mutex mutex;
  std::condition_variable started_cv;
  bool started = false;
};

// Keeps the context registered for exactly as long as the thread's function runs, throw or not.
class ContextScope {
public:
  explicit ContextScope(zuThreadContext* context) : context_(context) {
    pushContext(context_);
    zuASSERT(nullptr == currentThreadContext_s);
    currentThreadContext_s = context_;
  }
  ~ContextScope() {
    // The handler throws without a hook; that must not escape a destructor.
    try {
      if (context_ != currentThreadContext_s)
        zuAssertionFailure("this == currentThreadContext_s", __FILE__, __LINE__);
    } catch (...) {
    }
    currentThreadContext_s = nullptr;
    unlinkContext(context_);
  }

private:
  zuThreadContext* context_;
};

void threadEntry(std::function<void()> function, StartHandshake* handshake) {
  zuThreadContext context;
  context.threadId = platform::os::currentThreadId();
  context.threadNumber = zuThread::currentThreadNumber();
  context.nativeHandle = platform::os::currentNativeThread();
  ContextScope scope(&context);
  {
    std::lock_guard<std::mutex> lock(handshake->mutex);
    handshake->started = true;
    handshake->started_cv.notify_all();
  }
  // The starter may have returned by now; the handshake is not touched again.
  function();
}

}  // namespace

namespace zuThread {

void start(std::thread& thread, std::function<void()> function) {
  StartHandshake handshake;
  std::unique_lock<std::mutex> lock(handshake.mutex);
  thread = std::thread(threadEntry, std::move(function), &handshake);
  handshake.started_cv.wait(lock, [&] { return handshake.started; });
}

zuThreadContext* current() { return currentThreadContext_s; }

uint16_t currentThreadNumber() {
  if (!threadNumberAssigned_t) {
    threadNumber_t = static_cast<uint16_t>(threadNumberCounter().fetch_add(1) + 1);
    threadNumberAssigned_t = true;
  }
  return threadNumber_t;
}

void setName(zuThreadContext* context, const char* name) {
  if (!zuASSERT(nullptr != context)) return;
  std::snprintf(context->name, sizeof context->name, "%s #%u", name ? name : "",
                static_cast<unsigned>(context->threadNumber));
  // The system keeps the first 15 bytes; the full name stays in the context.
  platform::os::setThreadName(context->nativeHandle, context->name);
}

void setAffinity(zuThreadContext* context, uint32_t mask) {
  if (!zuASSERT(nullptr != context)) return;
  // A mask naming no usable processor is refused by the system; that is ignored.
  platform::os::setThreadAffinity(context->nativeHandle, mask);
}

void setPriority(zuThreadContext* context, int index) {
  if (!zuASSERT(nullptr != context)) return;
  if (!zuASSERT(0 <= index && index < int(std::size(kPriorityLevels)))) return;
  // Raising a priority needs a privilege most processes lack; a refusal is ignored.
  platform::os::setThreadPriority(context->threadId, kPriorityLevels[index]);
}

namespace {

// Sleeps on the steady clock, so a change of the wall clock neither cuts nor stretches the wait.
template <class Duration>
void sleepAtLeast(Duration duration) {
  if (duration.count() <= 0) {
    yield();
    return;
  }
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + duration);
}

}  // namespace

void sleepMilliseconds(int ms) { sleepAtLeast(std::chrono::milliseconds(ms)); }
void sleepMicroseconds(int us) { sleepAtLeast(std::chrono::microseconds(us)); }

void yield() { std::this_thread::yield(); }

namespace {

// The processors the process may run on, found once. A CPU limit (a container's, taskset's) leaves
// fewer than the machine has; sizing or pinning by the machine's count would put threads on
// processors the process may not use.
const std::vector<int>& allowedProcessors() {
  static const std::vector<int> processors = platform::os::allowedProcessors();
  return processors;
}

}  // namespace

int hardwareConcurrency() {
  static const int count = [] {
    if (!allowedProcessors().empty()) return static_cast<int>(allowedProcessors().size());
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
  }();
  return count;
}

int hardwareThreadProcessor(int index) {
  const std::vector<int>& processors = allowedProcessors();
  return index >= 0 && size_t(index) < processors.size() ? processors[size_t(index)] : -1;
}

}  // namespace zuThread
