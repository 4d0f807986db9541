// Sound library costs:
//   TwentyLoopingOggObjects  work + mix + output of 20 looping Ogg objects at 44100 into a 48000 Hz
//                            float endpoint; "cpu_per_audio_second" is the share of one core that a
//                            second of audio costs (goal: under 0.25)
//   OggDecoder / PlainOvRead the library's Ogg decoder against plain ov_read over the same file
//   TimeStretch              the speed stage on a block of 2048 stereo frames
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "../mkmedia/src/sound/decoder/sounddecoderogg.h"
#include "../mkmedia/src/sound/timestretch.h"
#include "../mkmedia/tests/soundtest_support.h"

namespace {

using namespace mk::sound;

void TwentyLoopingOggObjects(benchmark::State& state) {
  mk_test::ManualSound sound(48000, true, 2);
  std::vector<std::shared_ptr<SoundObject>> objects;
  SoundPlayInfo info;
  info.flags = kSoundPlayLoop;
  for (int i = 0; i < 20; ++i) {
    objects.push_back(sound.manager->create("sine_2ch.ogg", kSoundCategory0));
    objects.back()->play(info);
  }
  for (int i = 0; i < 20; ++i) {
    SoundManagerBase::manualStep(10);
    sound.capture.pull(480);
  }
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {  // one second of audio in 10 ms steps
      SoundManagerBase::manualStep(10);
      sound.capture.pull(480);
    }
    sound.capture.clear();
  }
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TwentyLoopingOggObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void OggDecoder(benchmark::State& state) {
  const std::vector<uint8_t> file = mk_test::readFixture("sine_2ch.ogg");
  for (auto _ : state) {
    decoder::SoundDecoderOgg ogg;
    ogg.open(file.data(), int(file.size()));
    DecodedBlock block;
    while (ogg.decode(block) > 0) benchmark::DoNotOptimize(block.buffer->data());
  }
}
BENCHMARK(OggDecoder)->Unit(benchmark::kMicrosecond);

struct Memory {
  const uint8_t* data;
  size_t size, at;
};

void PlainOvRead(benchmark::State& state) {
  const std::vector<uint8_t> file = mk_test::readFixture("sine_2ch.ogg");
  const ov_callbacks callbacks = {
      [](void* p, size_t s, size_t n, void* m) -> size_t {
        auto* mem = static_cast<Memory*>(m);
        const size_t take = std::min(s * n, mem->size - mem->at);
        std::memcpy(p, mem->data + mem->at, take);
        mem->at += take;
        return take;
      },
      [](void* m, ogg_int64_t offset, int whence) -> int {
        auto* mem = static_cast<Memory*>(m);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(mem->at) : int64_t(mem->size);
        mem->at = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(mem->size)));
        return 0;
      },
      [](void*) -> int { return 0; }, [](void* m) -> long { return long(static_cast<Memory*>(m)->at); }};
  std::vector<char> buffer(81920);
  for (auto _ : state) {
    Memory mem{file.data(), file.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&mem, &vf, nullptr, 0, callbacks);
    int bitstream = 0;
    while (ov_read(&vf, buffer.data(), 16384, &bitstream) > 0) benchmark::DoNotOptimize(buffer.data());
    ov_clear(&vf);
  }
}
BENCHMARK(PlainOvRead)->Unit(benchmark::kMicrosecond);

void TimeStretch(benchmark::State& state) {
  const float x = float(state.range(0)) / 100.0f;
  std::vector<int16_t> block(kStretchValues);
  for (size_t i = 0; i < 4096; ++i) block[i] = int16_t(i * 7);
  for (auto _ : state) {
    const int n = timeStretchBlock(block.data(), 4096, 1, x);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(TimeStretch)->Arg(75)->Arg(150)->Arg(300);

}  // namespace
BENCHMARK_MAIN();
