/*
 * Serves time and sleeps from the platform or, in manual mode, from an atomic counter that a sleep
 * moves forward itself before it calls the step hook.
 */
#include "mkmedia/src/sound/util/soundclock.h"

#include <atomic>
#include <mutex>

#include "platform/os/clock.h"

namespace mk::sound::clock {
namespace {

std::atomic<bool> gManual{false};
std::atomic<int64_t> gManualNow{0};

std::mutex gHookMutex;
StepHook gHook = nullptr;
void* gHookContext = nullptr;

}  // namespace

void setManual(bool manual) {
  gManual = manual;
  gManualNow = 0;
}

bool isManual() { return gManual; }

int64_t nowNanoseconds() { return gManual ? gManualNow.load() : platform::os::performanceCounter(); }

void advance(int64_t nanoseconds) {
  if (gManual && nanoseconds > 0) gManualNow += nanoseconds;
}

void sleepMilliseconds(int ms) {
  if (!gManual) {
    platform::os::sleepNanoseconds(int64_t(ms) * 1000000);
    return;
  }
  advance(int64_t(ms) * 1000000);
  // The hook and its context are copied as a pair under the mutex and called after its release, so
  // a hook that sleeps or sets another hook does not deadlock.
  StepHook hook;
  void* context;
  {
    std::lock_guard lock(gHookMutex);
    hook = gHook;
    context = gHookContext;
  }
  if (hook) hook(context);
}

void setStepHook(StepHook hook, void* context) {
  std::lock_guard lock(gHookMutex);
  gHook = hook;
  gHookContext = context;
}

}  // namespace mk::sound::clock
