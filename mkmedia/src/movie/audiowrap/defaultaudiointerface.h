#pragma once

#include <cstdint>
#include <mutex>

#include "mkmedia/src/sound/wavebuffer.h"
#include "mkmedia/src/theoraplayer/theoraaudiointerface.h"
#include "mkmedia/src/theoraplayer/theoratimer.h"

namespace mk::movie {

// The sound of a movie with an embedded Vorbis stream: the decoded samples are turned into 16-bit
// blocks, kept in a ring of up to 255 waiting buffers and handed to one mixer channel at each clock
// update. It is also the clip's clock.
class DefaultAudioInterface : public mk::theora::TheoraAudioInterface, public mk::theora::TheoraTimer {
public:
  static constexpr int kSlots = 256;
  static constexpr int kMaxWaiting = 255;

  DefaultAudioInterface(mk::theora::TheoraVideoClip* clip, int channels, int sampleRate);
  ~DefaultAudioInterface() override;

  void insertData(int32_t** pcm, int samples, float audioTime) override;
  void closeOutput() override;
  bool openOutput() override;
  mk::theora::TheoraTimer* timer() override { return this; }

  void update(float seconds) override;
  void seek(float seconds) override;

  // The 16-bit value of a 32-bit fixed-point sample (1.0 = 1 << 24).
  static int16_t toSample16(int32_t sample);

  // For tests and diagnostics.
  int channel();
  int waitingBuffers();
  int submittedSeen();
  int handedOver();
  // The values in the slot n places after the read index.
  const int16_t* waitingValues(int n, int* count);

private:
  struct Slot {
    mk::sound::WaveBufferPtr buffer;
    int values = 0;
    bool volumeApplied = false;
  };
  void push();

  int sampleRate_;
  int channels_;
  mk::theora::TheoraVideoClip* clip_;
  int unread_ = 0;

  std::mutex mutex_;
  int channel_ = -1;
  int submittedSeen_ = 0;
  int handedOver_ = 0;
  Slot ring_[kSlots];
  uint8_t read_ = 0, write_ = 0;
  int count_ = 0;
};

class DefaultAudioInterfaceFactory : public mk::theora::TheoraAudioInterfaceFactory {
public:
  mk::theora::TheoraAudioInterface* createInstance(mk::theora::TheoraVideoClip* clip, int channels,
                                                   int sampleRate) override;
};

}  // namespace mk::movie
