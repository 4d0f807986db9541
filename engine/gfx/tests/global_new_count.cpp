// The test program's global operator new and delete: malloc and free, as the defaults, with each
// new counted (global_new_count.h). The nothrow and array forms of the library call these.

#include "engine/gfx/tests/global_new_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> newCalls{0};
}  // namespace

uint64_t gfx::testing::globalNewCount() { return newCalls.load(std::memory_order_relaxed); }

// Out of line, so the compiler does not pair a free with a new it sees inlined.
__attribute__((noinline)) void* operator new(std::size_t size) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
