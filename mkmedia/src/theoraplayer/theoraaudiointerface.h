#pragma once

#include <cstdint>

namespace mk::theora {

class TheoraTimer;
class TheoraVideoClip;

// Where a clip's decoded sound goes. The interface is also the clip's clock while it exists.
class TheoraAudioInterface {
public:
  virtual ~TheoraAudioInterface() = default;
  // pcm[c][i]: sample i of channel c in 32-bit fixed point (1.0 = 1 << 24), n per channel.
  virtual void insertData(int32_t** pcm, int samples, float audioTime) = 0;
  // Gives up the output (the clip keeps decoding; the sound goes nowhere).
  virtual void closeOutput() = 0;
  // Takes an output again when none is held; true when one is held.
  virtual bool openOutput() = 0;
  virtual TheoraTimer* timer() = 0;
};

class TheoraAudioInterfaceFactory {
public:
  virtual ~TheoraAudioInterfaceFactory() = default;
  virtual TheoraAudioInterface* createInstance(TheoraVideoClip* clip, int channels, int sampleRate) = 0;
};

}  // namespace mk::theora
