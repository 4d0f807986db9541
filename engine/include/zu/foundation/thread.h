#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "zu/foundation/api.h"

// Locks and condition variables are the standard library's (std::mutex, std::recursive_mutex,
// std::condition_variable, std::unique_lock); the engine adds no wrapper around them.

// Record of a thread started by zuThread::start. It lives on that thread's stack from the moment the
// thread starts until its function object returns, linked into a process-wide list.
struct zuThreadContext {
  zuThreadContext* next = nullptr;
  uint32_t threadId = 0xFFFFFFFFu;   // operating-system thread id
  uint16_t threadNumber = 0xFFFF;    // short sequential number, 1001 for the first thread that asks
  char name[64] = {};                // "%s #%u": the full name; the system keeps only 15 bytes of it
  uintptr_t nativeHandle = 0;        // the thread's pthread_t, for naming and affinity
};

namespace zuThread {

// Priority indexes for setPriority.
enum Priority : int {
  PRIORITY_NORMAL = 0,
  PRIORITY_HIGHEST = 1,
  PRIORITY_LOWEST = 2,
  PRIORITY_TIME_CRITICAL = 3,
  PRIORITY_IDLE = 4,
};

// Starts `thread` running `function` and returns once the new thread has registered its context, so
// zuThread::current() is valid from the function's first statement. The caller joins or detaches it.
// Throws std::system_error when the thread cannot be started.
void start(std::thread& thread, std::function<void()> function);

// The calling thread's context; null on threads not started by start() (the main thread among them).
zuThreadContext* current();

// The calling thread's number, handed out on first use from a process-wide counter.
uint16_t currentThreadNumber();

// Names the context's thread "<name> #<number>" (cut to 63 bytes) and gives the system the first 15 bytes.
void setName(zuThreadContext* context, const char* name);

// A refused change is ignored; a null context is a checked error.
void setAffinity(zuThreadContext* context, uint32_t mask);
void setPriority(zuThreadContext* context, int index);

// Sleep at least the given time; 0 or less only gives up the rest of the time slice.
void sleepMilliseconds(int ms);
void sleepMicroseconds(int us);
void yield();

// Hardware threads the process may use (the processors its affinity allows), found once (at least 1).
int hardwareConcurrency();
// The processor number of the index-th of those (ascending); -1 when the index is out of range or
// the system does not tell which processors they are.
int hardwareThreadProcessor(int index);

}  // namespace zuThread
