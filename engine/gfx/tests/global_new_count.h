#pragma once

// The test program's global operator new, counted: the standard containers' blocks, which the engine
// allocator's hook does not see. The program's operator new is replaced (global_new_count.cpp) by one
// that counts each call on any thread and takes its block from malloc, as the default one does.

#include <cstdint>

namespace gfx::testing {

// Calls of the global operator new so far (all threads).
uint64_t globalNewCount();

}  // namespace gfx::testing
