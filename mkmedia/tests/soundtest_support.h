#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/soundmanagerbase.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/tests/fixtures.h"
#include "mkmedia/soundmanager.h"
#include "platform/audio/audio.h"

namespace mk_test {

// Serves fixture files (and files made in the test) by name.
class FixtureProvider : public mk::sound::ISoundResourceProvider {
public:
  std::map<std::string, std::vector<uint8_t>> files;

  const std::vector<uint8_t>* lookUp(const mk::sound::SoundResourceId& id) {
    auto it = files.find(id);
    if (it == files.end()) {
      std::vector<uint8_t> bytes = readFixture(id);
      if (bytes.empty()) return nullptr;
      it = files.emplace(id, std::move(bytes)).first;
    }
    return &it->second;
  }
  int getSize(const mk::sound::SoundResourceId& id) override {
    const auto* bytes = lookUp(id);
    return bytes ? int(bytes->size()) : 0;
  }
  int readData(const mk::sound::SoundResourceId& id, int offset, unsigned char* buffer, int size) override {
    const auto* bytes = lookUp(id);
    if (!bytes) return -1;
    const int n = std::min(size, int(bytes->size()) - offset);
    std::memcpy(buffer, bytes->data() + offset, size_t(n));
    return n;
  }
};

// A sound manager in manual mode over a PCM16 stereo capture at 44100 Hz (the fixtures' rate, so
// each channel's stream records its samples unchanged). tick() is 10 ms: one step of the library,
// then the device takes 441 frames.
class ManualSound {
public:
  explicit ManualSound(int rate = 44100, bool isFloat = false, int channels = 2)
      : capture(platform::audio::makeWaveFormat(isFloat, channels, uint32_t(rate))), provider(std::make_shared<FixtureProvider>()) {
    mk::sound::clock::setManual(true);
    mk::sound::SoundManager::createInstance(provider, -1);
    manager = mk::sound::SoundManager::getInstance();
    while (manager->doInitialize(44100) == 0) {
    }
  }
  ~ManualSound() {
    while (manager->doTerminate() == 0) {
    }
    mk::sound::SoundManager::releaseInstance();
    mk::sound::clock::setManual(false);
  }

  void tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      mk::sound::SoundManagerBase::manualStep(10);
      capture.pull(441);
    }
  }

  // The left (or right) values a channel's stream gave the device.
  std::vector<int16_t> heard(int channel, int side = 0) const {
    const std::vector<uint8_t> bytes = capture.streamBytes(channel);
    std::vector<int16_t> values;
    for (size_t at = size_t(side) * 2; at + 2 <= bytes.size(); at += 4) {
      int16_t v;
      std::memcpy(&v, bytes.data() + at, 2);
      values.push_back(v);
    }
    return values;
  }

  platform::audio::Capture capture;
  std::shared_ptr<FixtureProvider> provider;
  mk::sound::SoundManager* manager = nullptr;
};

// Listens, while it exists, to what the audio engine hands the device (any back end): the peak
// value, and when the first and the last non-zero samples were handed over, each stamped on the
// steady clock at its place in its block. Also counts the summings at which a started stream held
// less than the device took.
class DeviceListener {
public:
  DeviceListener() { platform::audio::setDeviceTap(&DeviceListener::tap, this); }
  ~DeviceListener() { platform::audio::setDeviceTap(nullptr, nullptr); }
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  static int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Forgets what was heard so far.
  void restart() {
    firstNonZero = 0;
    lastNonZero = 0;
    peak = 0.0f;
  }

  std::atomic<int64_t> firstNonZero{0};  // 0 until a non-zero sample was handed over
  std::atomic<int64_t> lastNonZero{0};   // the end of the last non-zero frame handed over
  std::atomic<float> peak{0.0f};         // largest magnitude, full scale 1
  std::atomic<int64_t> frames{0};
  std::atomic<int> starvedSummings{0};

private:
  static void tap(void* context, const platform::audio::DeviceBlock& block) {
    auto* self = static_cast<DeviceListener*>(context);
    const platform::audio::WaveFormat& f = *block.format;
    const int64_t at = now();
    const double nsPerFrame = 1e9 / double(f.samplesPerSec);
    float peak = self->peak.load();
    int64_t first = -1, last = -1;
    for (uint32_t i = 0; i < block.frames; ++i) {
      for (int c = 0; c < f.channels; ++c) {
        const size_t index = size_t(i) * f.channels + size_t(c);
        float v;
        if (f.isFloat()) {
          std::memcpy(&v, block.bytes + index * 4, 4);
        } else {
          int16_t s;
          std::memcpy(&s, block.bytes + index * 2, 2);
          v = float(s) / 32768.0f;
        }
        if (v == 0.0f) continue;
        peak = std::max(peak, std::fabs(v));
        if (first < 0) first = i;
        last = i;
      }
    }
    self->peak = peak;
    if (first >= 0 && self->firstNonZero.load() == 0) self->firstNonZero = at + int64_t(double(first) * nsPerFrame);
    if (last >= 0) self->lastNonZero = at + int64_t(double(last + 1) * nsPerFrame);
    self->frames += block.frames;
    if (block.starvedStreams > 0) ++self->starvedSummings;
  }
};

}  // namespace mk_test
