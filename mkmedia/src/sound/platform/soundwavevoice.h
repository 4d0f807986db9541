#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace mk::sound {

// Told by the audio engine when the default render endpoint changes: marks its stream as needing
// a reopen and records the new endpoint's id.
class CMMNotificationClient : public platform::audio::NotificationClient {
public:
  explicit CMMNotificationClient(int index) : index_(index) {}
  void onDefaultDeviceChanged(platform::audio::Flow flow, platform::audio::Role role, const char* id) override;

  int index() const { return index_; }
  std::atomic<bool> changed{false};

private:
  int index_;
};

// One output stream: takes interleaved 16-bit stereo at its channel's rate, converts it to the
// endpoint's rate and mix format, queues it in an 8-slot byte ring and copies the ring into the
// endpoint buffer when the device asks.
class SoundWaveVoice {
public:
  static constexpr int kSlots = 8;

  // 1 when open (or already open); a negative step code when a step failed (the stream then stays
  // closed: the caller closes it).
  int open(int index);
  int close();
  // 0 when refused (suspended, paused, ring full); 1 when taken.
  int submit(const int16_t* samples, int valueCount);
  // Copies what the device can take now from the ring into the endpoint buffer.
  void fillDevice();
  // True once this stream sits on the endpoint named by the latest default change (see the
  // notification client); clears the client's changed flag then.
  bool isDefaultDevice();

  // Copies up to `want` queued bytes; counts a gap when a held stream's ring runs short.
  int readRing(uint8_t* dest, int want);
  bool hasQueued();
  void emptyRing();

  std::mutex mutex;
  CMMNotificationClient* client = nullptr;
  std::shared_ptr<platform::audio::Endpoint> endpoint;
  std::unique_ptr<platform::audio::Stream> stream;
  platform::audio::WaveFormat mixFormat;
  bool hasFormat = false;
  std::atomic<int> sourceRate{44100};
  std::atomic<int> active{0};
  int inUse = 0;
  int index = 0;
  std::atomic<int> paused{0};
  std::vector<int16_t> resampleBuffer;

  struct Slot {
    uint8_t* data = nullptr;
    int size = 0;
    int readPosition = 0;
  };
  uint16_t head = 0, tail = 0, count = 0;
  Slot slots[kSlots];
  int slotCapacity = 0;
  // Times the ring of a held stream ran short after a fill it covered whole: gaps in its sound,
  // and the end of each sound that plays out. `covered` is cleared when a channel takes the stream.
  int gaps = 0;
  bool covered = false;

private:
  int readRingLocked(uint8_t* dest, int want, int& freed);

  std::unique_ptr<CMMNotificationClient> ownedClient_;
};

// Cosine interpolation of interleaved stereo from srcRate to dstRate. Returns the values written,
// 0 when the result would not fit or be empty (no conversion).
int cosineResample(const int16_t* src, int valueCount, int srcRate, int dstRate, int16_t* out, int outCapacity);

// Converts n values of interleaved 16-bit stereo into the endpoint's layout and sample type.
// Returns the bytes written, or -1 for a format that is not supported (nothing written).
int convertForEndpoint(const int16_t* src, int n, const platform::audio::WaveFormat& format, uint8_t* out);

// Writes the format record to the debug log, one field a line, numbered by `number`.
void printWaveFormat(const platform::audio::WaveFormat& format, int number);

}  // namespace mk::sound
