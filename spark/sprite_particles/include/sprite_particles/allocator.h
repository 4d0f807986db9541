#pragma once

// The kit's memory. Everything the kit and its host-side wrapper allocate comes from one allocator,
// set up from the host's memory record: either a sub-allocator inside a buffer the host gives
// (mode "buffer"), or two host functions (mode "functions"). Every block is labelled with a module,
// a type, a source file and a line for the kit's memory accounting.

#include <cstddef>
#include <cstdint>

namespace sprite_particles {

using HostAllocateFunction = void* (*)(size_t size, size_t alignment);
using HostReleaseFunction = void (*)(void* block);

// How the kit gets its memory. A buffer (its size a multiple of 16) or the two functions; a record
// with neither is refused.
struct MemoryRecord {
  void* buffer = nullptr;
  uint32_t bufferSize = 0;
  HostAllocateFunction allocate = nullptr;
  HostReleaseFunction release = nullptr;
};

// The allocator every part of the kit and the wrapper uses. Thread-safe: it serialises itself.
// Blocks are 16-byte aligned.
class Allocator {
public:
  virtual ~Allocator() = default;
  virtual void* allocate(uint32_t size, const char* moduleName, const char* typeName, const char* sourceFile,
                         int32_t line) = 0;
  // The same, for short-lived blocks (load requests and copies of file images).
  virtual void* allocateTransient(uint32_t size, const char* moduleName, const char* typeName,
                                  const char* sourceFile, int32_t line) = 0;
  // Null is ignored.
  virtual void release(void* block) = 0;
};

// Sets up the kit's allocator from the record (false when the record has neither a buffer nor both
// functions, or the buffer is too small to manage). A second set-up without a release in between
// is refused.
bool setUpAllocator(const MemoryRecord& record);
// Gives the allocator up; blocks still allocated are reported to standard error and lost.
void releaseAllocator();
// The allocator, or null outside set-up and release.
Allocator* globalAllocator();

// What the allocator holds now, for statistics and tests.
struct AllocatorUsage {
  uint64_t bytesInUse = 0;
  uint64_t peakBytesInUse = 0;
  uint32_t blocksInUse = 0;
};
AllocatorUsage allocatorUsage();
// Bytes in use under one (module, type) label; 0 for a label never used.
uint64_t allocatorBytesByType(const char* moduleName, const char* typeName);

}  // namespace sprite_particles
