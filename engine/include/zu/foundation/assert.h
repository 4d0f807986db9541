#pragma once

#include <functional>

#include "zu/foundation/api.h"
#include "zu/foundation/log.h"

// Hard assertion handler: logs "<file>(<line>): <assertion failure> <expr>", breaks into an attached
// debugger and throws std::runtime_error("assertion failure!!") unless a hook is installed; with a hook
// installed it only calls the hook and returns, so every call site must still refuse the operation.
void zuAssertionFailure(const char* expression, const char* file, int line);

// The exported entry the public headers use for their own checks; behaves as zuAssertionFailure.
ZU_API void zuRaiseAssert(const char* expression, const char* file, int line);

using zuAssertionHook = std::function<void(const char* expression, const char* file, int line)>;

// Replaces the hook; an empty function removes it.
void zuSetAssertionHook(const zuAssertionHook& hook);

// Hard check. Evaluates to the condition, so a call site refuses the operation when the handler
// returns:   if (!zuASSERT(p != nullptr)) return zuERROR;
#define zuASSERT(cond) \
  ((cond) ? true : (zuAssertionFailure(#cond, __FILE__, __LINE__), false))

// Soft check: logs "<DEBUG_ASSERT> <expr>" at the error level and evaluates to the condition.
#define zuDEBUG_ASSERT(cond) \
  ((cond) ? true : (zuLogError("<DEBUG_ASSERT> %s", #cond), false))
