#pragma once

#include <cstdint>

#include "platform/os/stacktrace.h"

struct Dwfl;

namespace platform::os {

// A symbol session of its own for the crash reporter, so a crash inside the shared session's lock
// cannot block the report.
Dwfl* openProcessSession();
void closeProcessSession(Dwfl* dwfl);
// From here on this thread only reports its crash: describeFrame no longer waits for the shared
// session's lock, which the crashed code may hold.
void markCrashingThread();
bool describeWithSession(Dwfl* dwfl, uintptr_t address, bool returnAddress, FrameInfo& info);

}  // namespace platform::os
