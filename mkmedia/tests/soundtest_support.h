#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../src/sound/platform/soundoutput.h"
#include "../src/sound/soundmanagerbase.h"
#include "../src/sound/util/soundclock.h"
#include "fixtures.h"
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

}  // namespace mk_test
