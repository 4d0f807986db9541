#pragma once

#include <cstdint>

// The sound and movie library's one clock and sleeper. Every clock read and every sleep of the
// library's threads and blocking calls goes through here.
//
// Production mode (the default) reads the platform's performance counter and really sleeps.
//
// Manual mode, chosen before the sound manager is created, is for tests and tools that must run
// the library deterministically: the clock stands still until advance() moves it, the library
// starts none of its free-running threads, and the owner of the stepping (the sound manager) runs
// one pass of its work itself per step. A sleep in manual mode does not wait: it advances the clock
// by the time asked for and runs the step hook once, so a blocking call (a reset, a wait for a
// load, the manager's teardown) keeps making progress. A second of sound costs no real waiting.
namespace mk::sound::clock {

// Chooses the mode; takes effect for managers created afterwards. Resets the manual clock to 0.
void setManual(bool manual);
bool isManual();

// Nanoseconds on a monotonic clock (the manual clock in manual mode).
int64_t nowNanoseconds();

// Moves the manual clock forward; does nothing in production mode.
void advance(int64_t nanoseconds);

// Production: sleeps at least ms milliseconds (0 gives up the time slice). Manual: advances the
// clock by ms and runs the step hook once (nothing more when no hook is set).
void sleepMilliseconds(int ms);

// The step hook of manual mode: what one "sleep" drives (one work pass, one mix pass and the
// device fills). Set by the sound manager while it exists; null clears it.
using StepHook = void (*)(void* context);
void setStepHook(StepHook hook, void* context);

}  // namespace mk::sound::clock
