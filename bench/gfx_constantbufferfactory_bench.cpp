// Per-draw constant data through the constant-buffer factory: allocations of 256 bytes (a view made,
// the data copied into the block's host copy under the factory's lock, the view dropped) from 1 and 8
// threads sharing one factory, against a plain memcpy of the same bytes into one mapped 64 KiB block.
// Every 128 allocations a thread rewinds the factory as a frame's flush would (no upload: the GPU's
// work is not measured), and the first thread runs the collector that the dropped views went to.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/gfx_bench_device.h"
#include "zu/gfx/constantbufferfactory.h"

namespace {

constexpr uint32_t kBytes = 256;
constexpr uint32_t kPerFrame = 128;

zuConstantBufferFactory& factory() {
  static zuConstantBufferFactory* f = new zuConstantBufferFactory;
  return *f;
}

void BM_FactoryAllocate(benchmark::State& state) {
  zuDevice* d = &device();
  const std::vector<uint8_t> data(kBytes, 0x3C);
  uint32_t n = 0;
  for (auto _ : state) {
    uint32_t offset = 0;
    zuGrab<zuConstantBuffer> view = factory().allocate(d, kBytes, kBytes, data.data(), &offset);
    benchmark::DoNotOptimize(view.get());
    if (++n % kPerFrame == 0) {
      factory().flush(nullptr);
      if (state.thread_index() == 0) d->collector()->collect();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FactoryAllocate)->Threads(1)->Threads(8)->UseRealTime();

void BM_MemcpyIntoOneMappedBlock(benchmark::State& state) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[65536]());
  const std::vector<uint8_t> data(kBytes, 0x3C);
  uint32_t offset = 0;
  for (auto _ : state) {
    std::memcpy(block.get() + offset, data.data(), kBytes);
    benchmark::ClobberMemory();
    offset = (offset + kBytes) % 65536;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyIntoOneMappedBlock);

}  // namespace

BENCHMARK_MAIN();
