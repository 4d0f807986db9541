// The FL runtime manager and byte array: one idle frame of a running instance, a create/dispose
// cycle, byte-array appends against a plain vector and readInt32 loops against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"
#include "brisk/src/flcore/fl_manager.h"

namespace {

using namespace brisk;
using fl::flash::utils::FLByteArray_impl;

// A created instance, disposed again when the benchmark ends.
struct RunningInstance {
  RunningInstance() { flcore::fl_manager::createInstance(1280, 720); }
  ~RunningInstance() {
    // A result of 0 means the disposal has not finished, so the call is repeated without sleeping
    // until it returns something else.
    while (flcore::fl_manager::disposeInstance() == 0) {
    }
  }
};

void BM_ManagerUpdateIdle(benchmark::State& state) {
  // Declared before the pointer is fetched and destroyed on return, so instance stays valid for
  // the whole loop.
  RunningInstance running;
  flcore::fl_manager_impl* instance = flcore::fl_manager::current();
  for (auto _ : state) instance->update();
}
BENCHMARK(BM_ManagerUpdateIdle);

// The time includes every repeated disposeInstance call, and each pass disposes its instance
// before the next one creates another.
void BM_ManagerCreateDispose(benchmark::State& state) {
  for (auto _ : state) {
    flcore::fl_manager::createInstance(1280, 720);
    while (flcore::fl_manager::disposeInstance() == 0) {
    }
  }
}
BENCHMARK(BM_ManagerCreateDispose)->Unit(benchmark::kMillisecond);

// The append benchmarks share this count and the same chunk sizes of 1 KiB, 32 KiB and 1 MiB, so a
// pass writes 16 KiB, 512 KiB or 16 MiB in total.
constexpr int kChunks = 16;

void BM_ByteArrayAppend(benchmark::State& state) {
  RunningInstance running;  // makes need the runtime's registry
  const std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    // A new array each pass means that growth from empty and the final release are both timed, as
    // with the vectors below.
    auto array = fl::flash::utils::fl_make_byte_array();
    for (int i = 0; i < kChunks; ++i) array->writeRaw(chunk.data(), static_cast<uint32_t>(chunk.size()));
    benchmark::DoNotOptimize(array->length());
  }
  state.SetBytesProcessed(state.iterations() * kChunks * state.range(0));
}
BENCHMARK(BM_ByteArrayAppend)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

// Nothing is reserved up front, so the vector reallocates and copies as the chunks arrive.
void BM_VectorAppend(benchmark::State& state) {
  const std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::vector<char> bytes;
    for (int i = 0; i < kChunks; ++i) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * kChunks * state.range(0));
}
BENCHMARK(BM_VectorAppend)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

// The same vector over the FL allocator (engine blocks): what the array's storage costs by itself.
void BM_FlAllocatorVectorAppend(benchmark::State& state) {
  const std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::vector<char, flcore::fl_allocator<char>> bytes;
    for (int i = 0; i < kChunks; ++i) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * kChunks * state.range(0));
}
BENCHMARK(BM_FlAllocatorVectorAppend)->RangeMultiplier(32)->Range(1 << 10, 1 << 20);

// At 4 bytes each the values fill 64 KiB, and one pass sums 0 to 16383, which is 134,209,536.
constexpr int kValues = 16384;

void BM_ByteArrayReadInt32(benchmark::State& state) {
  RunningInstance running;
  auto array = fl::flash::utils::fl_make_byte_array();
  for (int i = 0; i < kValues; ++i) array->writeInt32(i);
  for (auto _ : state) {
    // readInt32 takes no offset and reads from the array's position, so each pass has to rewind
    // first; the rewind is timed, but only once per 16384 reads.
    array->setPosition(0);
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) sum += array->readInt32();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ByteArrayReadInt32);

void BM_MemcpyReadInt32(benchmark::State& state) {
  std::vector<char> bytes(kValues * 4);
  // Values are stored and loaded in the machine's own byte order, and memcpy keeps the access
  // valid whatever the buffer's alignment.
  for (int i = 0; i < kValues; ++i) std::memcpy(bytes.data() + i * 4, &i, 4);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) {
      int32_t value;
      std::memcpy(&value, bytes.data() + i * 4, 4);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counting values rather than passes gives a rate per integer read, comparable with the byte
  // array's.
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MemcpyReadInt32);

}  // namespace

BENCHMARK_MAIN();
