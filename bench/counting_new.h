#pragma once

// Counts every global operator new of a benchmark program in gAllocations. Include it in the one
// source file of the program: it replaces the program's operator new and delete (malloc and free).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> gAllocations{0};

__attribute__((noinline)) void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Out of line, so the compiler does not pair the free with the new it sees inlined.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
