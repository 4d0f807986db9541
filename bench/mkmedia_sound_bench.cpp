// Sound library costs:
//   TwentyLoopingOggObjects  work + mix + output of 20 looping Ogg objects at 44100 into a 48000 Hz
//                            float endpoint; "cpu_per_audio_second" is the share of one core that a
//                            second of audio costs (goal: under 0.25)
//   OggDecoder / PlainOvRead the library's Ogg decoder against plain ov_read over the same file
//   TimeStretch              the speed stage on a block of 2048 stereo frames
//
// In real time, the library on its own threads over SDL's "dummy" driver or its "disk" driver (a
// file sink), 44100 Hz stereo sources; the time reported is from the call to the device:
//   PlayToDevice/<driver>            from play to the first non-zero sample handed to the device
//   StopToSilence/<driver>/<source>/<how>
//                                    from stop(0), stop(0.1) (a fade) or stopImmediately on a sound
//                                    that has played 1 s, to the end of the last non-zero sample
//                                    handed to the device; source 0 Ogg, 1 WAV
//   SixtyFourVoices/<driver>         64 looping Ogg objects for 3 s: "gaps" counts the times a
//                                    playing stream's ring ran dry, "device_underruns" the summings
//                                    where the device took more than a stream held, "play_ms" the
//                                    first object's play-to-device time
//   MixThreadsCpu/<playing>          the CPU of every "mkmedia_mix" thread together over 3 s, as a
//                                    share of one core (from /proc/self/task), with no sound playing
//                                    (0) and with one looping music object (1), on the dummy driver;
//                                    goals 2 % and 5 %. "passes_per_s" counts the mix threads' passes,
//                                    "work_core_pct" is the work thread's share for comparison
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "mkmedia/src/sound/decoder/sounddecoderogg.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/util/soundthread.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/timestretch.h"
#include "mkmedia/tests/soundtest_support.h"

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

// ---- real time ----

const char* const kDrivers[] = {"dummy", "disk"};
const char* const kSources[] = {"sine_2ch.ogg", "pos_stereo.wav"};

template <typename Done>
bool waitFor(Done done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The library in production mode on an SDL driver, the disk driver writing to a temporary file,
// and a listener on what the device is handed.
class RealTimeSound {
public:
  explicit RealTimeSound(const char* driver) {
    char path[] = "/tmp/mkmedia_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    file_ = path;
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    clock::setManual(false);
    SoundManager::createInstance(std::make_shared<mk_test::FixtureProvider>(), -1);
    manager = SoundManager::getInstance();
    while (manager->doInitialize(44100) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RealTimeSound() {
    while (manager->doTerminate() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SoundManager::releaseInstance();
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
    std::remove(file_.c_str());
  }

  // An object at full volume whose decoder is open, waiting for its play command; null when it
  // does not get there within 5 s.
  std::shared_ptr<SoundObject> ready(const char* id) {
    auto object = manager->create(id, kSoundCategory0);
    if (!object) return nullptr;
    object->setVolume(1.0f, 0.0f);
    if (!waitFor([&] { return object->getBase()->state() == SoundObjectBase::kWaitCommand; }, 5000)) return nullptr;
    return object;
  }

  // Ends an object at once and waits until it has.
  static void end(const std::shared_ptr<SoundObject>& object) {
    object->stopImmediately();
    waitFor([&] { return !object->isActive(); }, 5000);
  }

  SoundManager* manager = nullptr;
  mk_test::DeviceListener device;

private:
  std::string file_;
};

SoundPlayInfo loopUntilStopped() {
  SoundPlayInfo info;
  info.flags = kSoundPlayLoop | kSoundPlayFinishAfterStop;
  return info;
}

void PlayToDevice(benchmark::State& state) {
  RealTimeSound sound(kDrivers[state.range(0)]);
  for (auto _ : state) {
    auto object = sound.ready(kSources[0]);
    if (!object) {
      state.SkipWithError("the object never got ready");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sound.device.restart();
    const int64_t start = mk_test::DeviceListener::now();
    object->play(loopUntilStopped());
    if (!waitFor([&] { return sound.device.firstNonZero.load() != 0; }, 5000)) {
      state.SkipWithError("nothing reached the device");
      break;
    }
    state.SetIterationTime(double(sound.device.firstNonZero.load() - start) * 1e-9);
    RealTimeSound::end(object);
  }
}
BENCHMARK(PlayToDevice)->ArgNames({"driver"})->DenseRange(0, 1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void StopToSilence(benchmark::State& state) {
  RealTimeSound sound(kDrivers[state.range(0)]);
  const int how = int(state.range(2));
  for (auto _ : state) {
    auto object = sound.ready(kSources[state.range(1)]);
    if (!object) {
      state.SkipWithError("the object never got ready");
      break;
    }
    object->play(loopUntilStopped());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int64_t start = mk_test::DeviceListener::now();
    if (how == 0) object->stop(0.0f);
    if (how == 1) object->stop(0.1f);
    if (how == 2) object->stopImmediately();
    if (!waitFor([&] { return !object->isActive(); }, 5000)) {
      state.SkipWithError("the object never ended");
      break;
    }
    // What the device already holds still goes out after the channel is given back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state.SetIterationTime(double(sound.device.lastNonZero.load() - start) * 1e-9);
  }
}
BENCHMARK(StopToSilence)
    ->ArgNames({"driver", "source", "how"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SixtyFourVoices(benchmark::State& state) {
  RealTimeSound sound(kDrivers[state.range(0)]);
  int gaps = 0, underruns = 0;
  double playMs = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<SoundObject>> objects;
    for (int i = 0; i < 64; ++i) {
      objects.push_back(sound.ready(kSources[0]));
      if (!objects.back()) break;
      objects.back()->setVolume(1.0f / 64.0f, 0.0f);
    }
    if (!objects.back()) {
      state.SkipWithError("an object never got ready");
      break;
    }
    int gapsBefore = 0;
    for (int c = 0; c < kOutputVoices; ++c) gapsBefore += voiceGaps(c);
    sound.device.restart();
    const int underrunsBefore = sound.device.starvedSummings.load();
    const int64_t start = mk_test::DeviceListener::now();
    for (const auto& o : objects) o->play(loopUntilStopped());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int gapsAfter = 0;
    for (int c = 0; c < kOutputVoices; ++c) gapsAfter += voiceGaps(c);
    gaps += gapsAfter - gapsBefore;
    underruns += sound.device.starvedSummings.load() - underrunsBefore;
    playMs = std::max(playMs, double(sound.device.firstNonZero.load() - start) * 1e-6);
    state.SetIterationTime(3.0);
    for (const auto& o : objects) o->stopImmediately();
    for (const auto& o : objects) RealTimeSound::end(o);
  }
  state.counters["gaps"] = gaps;
  state.counters["device_underruns"] = underruns;
  state.counters["play_ms"] = playMs;
}
BENCHMARK(SixtyFourVoices)->ArgNames({"driver"})->DenseRange(0, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Nanoseconds the threads of this process named `name` have run so far.
double threadsCpuNanoseconds(const std::string& name) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    double ran = 0;
    if (std::ifstream(task.path() / "schedstat") >> ran) total += ran;
  }
  return total;
}

void MixThreadsCpu(benchmark::State& state) {
  RealTimeSound sound(kDrivers[0]);
  std::shared_ptr<SoundObject> music;
  if (state.range(0) != 0) {
    music = sound.ready(kSources[0]);
    if (!music) return state.SkipWithError("the object never got ready");
    music->play(loopUntilStopped());
    if (!waitFor([&] { return sound.device.firstNonZero.load() != 0; }, 5000))
      return state.SkipWithError("nothing reached the device");
  }
  // The start-up's passes settle first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double mixNs = 0, workNs = 0, seconds = 0, passes = 0;
  for (auto _ : state) {
    const double mix0 = threadsCpuNanoseconds("mkmedia_mix"), work0 = threadsCpuNanoseconds("mkmedia_work");
    const uint64_t passes0 = SoundMixer::instance()->mixPasses();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    mixNs += threadsCpuNanoseconds("mkmedia_mix") - mix0;
    workNs += threadsCpuNanoseconds("mkmedia_work") - work0;
    passes += double(SoundMixer::instance()->mixPasses() - passes0);
    seconds += took;
    state.SetIterationTime(took);
  }
  if (music) RealTimeSound::end(music);
  state.counters["mix_core_pct"] = mixNs / 1e9 / seconds * 100.0;
  state.counters["work_core_pct"] = workNs / 1e9 / seconds * 100.0;
  state.counters["passes_per_s"] = passes / seconds;
  state.counters["mix_threads"] = processorCount();
}
BENCHMARK(MixThreadsCpu)->ArgNames({"playing"})->DenseRange(0, 1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
