#pragma once

// What the FL fuzzers need before their first input: the FL runtime's pending-self registry, trace
// stream and module state, as the FL manager's creation sets them up.
#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"

inline void startFlRuntimeForFuzzing() {
  brisk::flcore::sUseNmAllocator = false;
  brisk::flcore::fl_pending_self_reset();
  brisk::fl::fl_trace_create();
  brisk::flcore::fl_ctor_dtor_run_construct();
}
