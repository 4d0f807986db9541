#pragma once

// What the GUI benchmarks share: files held in memory behind the GUI's file access, a count of the
// blocks the GUI memory space takes (it takes them from posix_memalign, which this header replaces for
// the one benchmark program that includes it; counted while sCountBlocks is set), a draw queue that
// counts and drops the strips it is given, and the measured run of a benchmark's frames.

#include <benchmark/benchmark.h>

#include <ctime>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/tests/null_draw_queue.h"
#include "bench/allocation_count.h"
#include "gui/core/guifile.h"

inline std::atomic<bool> sCountBlocks{false};
inline std::atomic<int64_t> sBlocks{0};
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  if (sCountBlocks.load(std::memory_order_relaxed)) ++sBlocks;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

// Files held in memory by their full names (a name is its own full path), any number open at once.
class MemoryGuiFiles final : public mk::gui::IGuiFileAccess {
public:
  std::map<std::string, std::string> files;
  int32_t open(const char* path) override {
    auto found = files.find(path);
    if (found == files.end()) return -1;
    handles_.push_back({&found->second, 0});
    return int32_t(handles_.size() - 1);
  }
  int32_t read(int32_t handle, void* destination, int32_t count) override {
    Handle& h = handles_.at(size_t(handle));
    const int64_t n = std::min<int64_t>(count, int64_t(h.data->size()) - h.position);
    if (n <= 0) return 0;
    std::memcpy(destination, h.data->data() + h.position, size_t(n));
    h.position += n;
    return int32_t(n);
  }
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override {
    Handle& h = handles_.at(size_t(handle));
    h.position = origin == 2 ? int64_t(h.data->size()) + offset : origin == 1 ? h.position + offset : offset;
    return h.position;
  }
  // The handles stay numbered for the program's life; a benchmark opens few files.
  int32_t close(int32_t) override { return 0; }
  char* fullPath(char* destination, const char* path, int32_t size) override {
    if (std::strlen(path) + 1 > size_t(size)) return nullptr;
    return std::strcpy(destination, path);
  }
  void normalizePath(char*) override {}

private:
  struct Handle {
    const std::string* data;
    int64_t position;
  };
  std::vector<Handle> handles_;
};

// Counts the strips that reach the queue.
struct CountingQueue final : nutmeg::testing::NullQueue {
  void drawTriStrip(const nutmeg::NmDwVertex*, int32_t, zvk::Texture*) override { ++strips; }
  static inline int64_t strips = 0;
};

// The benchmark's frames, after warm-up, with the engine allocator's allocations and the GUI memory
// space's blocks counted; the counters per frame: allocations, blocks, strips and the share of the
// frame budget at 120 Hz (8.33 ms) in thread CPU time.
template <typename Frame>
void runCountedFrames(benchmark::State& state, Frame&& frame) {
  constexpr double kBudgetMs = 1000.0 / 120.0;
  CountingQueue::strips = 0;
  sBlocks = 0;
  timespec start{}, end{};
  {
    AllocationCount count;
    sCountBlocks = true;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (auto _ : state) frame();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    sCountBlocks = false;
  }
  const double cpuMs = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
  const double frames = double(state.iterations());
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / frames);
  state.counters["gui_blocks/frame"] = benchmark::Counter(double(sBlocks.load()) / frames);
  state.counters["strips/frame"] = benchmark::Counter(double(CountingQueue::strips) / frames);
  state.counters["budget_%"] = benchmark::Counter(cpuMs / frames / kBudgetMs * 100.0);
}
