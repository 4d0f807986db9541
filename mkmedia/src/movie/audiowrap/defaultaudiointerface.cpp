/*
 * Turns the decoded sound of a movie into 16-bit blocks, holds them in a ring and passes them to
 * one mixer channel, while keeping the clip's time. insertData fills the slot at write_; each
 * update advances the clock and then calls push, which empties the ring from read_ until the mixer
 * refuses a block. Once constructed, the ring, its counters and channel_ are used under mutex_,
 * which push takes itself.
 */
#include "mkmedia/src/movie/audiowrap/defaultaudiointerface.h"

#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"

namespace mk::movie {

using mk::sound::SoundMixer;
using mk::sound::WaveBuffer;

DefaultAudioInterface::DefaultAudioInterface(mk::theora::TheoraVideoClip* clip, int channels, int sampleRate)
    : sampleRate_(sampleRate), channels_(channels), clip_(clip) {
  // Each buffer starts with room for 4096 values, so a stereo block of up to 2048 samples (2 x
  // 2048 values) fits without a larger one.
  for (Slot& s : ring_) s.buffer = WaveBuffer::create(4096);
  // Without a mixer channel_ stays -1: push then discards what insertData collects, and openOutput
  // can try again later.
  if (SoundMixer* mixer = SoundMixer::instance()) channel_ = mixer->allocateChannel(sampleRate_);
}

DefaultAudioInterface::~DefaultAudioInterface() { closeOutput(); }

// Shifting by 9 takes 1 << 24 down to 1 << 15: 0.5 (8388608) becomes 16384. Full scale would give
// 32768, one too many for int16_t, so values from 0xFFFE00 (32767 << 9) up are cut first.
int16_t DefaultAudioInterface::toSample16(int32_t sample) {
  if (sample >= 0xFFFE00) return 32767;
  const int32_t v = sample >> 9;
  return int16_t(v < -32768 ? -32768 : v);
}

void DefaultAudioInterface::insertData(int32_t** pcm, int samples, float) {
  if (samples <= 0 || channels_ <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // With 255 blocks waiting, the new block is dropped and the older ones are kept.
  if (count_ >= kMaxWaiting) return;
  Slot& slot = ring_[write_];
  const int values = channels_ == 1 ? samples : 2 * samples;
  // A buffer the mixer still holds is never written again: a fresh one takes its place.
  if (!slot.buffer || slot.buffer->capacity() < values || slot.buffer.use_count() > 1) {
    slot.buffer = WaveBuffer::create(values);
    if (!slot.buffer) return;
  }
  int16_t* out = slot.buffer->data();
  if (channels_ == 1) {
    for (int i = 0; i < samples; ++i) out[i] = toSample16(pcm[0][i]);
  } else {
    for (int i = 0; i < samples; ++i) {
      out[2 * i] = toSample16(pcm[0][i]);
      out[2 * i + 1] = toSample16(pcm[1][i]);
    }
  }
  slot.values = values;
  slot.volumeApplied = false;
  // The uint8_t indices wrap at 256, the size of the ring. One slot stays unused, so that read_ ==
  // write_ can only mean an empty ring.
  if (uint8_t(write_ + 1) != read_) {
    ++write_;
    ++count_;
  }
}

void DefaultAudioInterface::push() {
  std::lock_guard<std::mutex> lock(mutex_);
  SoundMixer* mixer = SoundMixer::instance();
  if (channel_ < 0 || !mixer) {
    read_ = write_;
    count_ = 0;
    return;
  }
  submittedSeen_ = mixer->submittedValues(channel_);
  const int outChannels = channels_ == 1 ? 1 : 2;
  while (count_ > 0) {
    Slot& slot = ring_[read_];
    // A block the mixer refuses stays at the front and is met again by the next push.
    // volumeApplied keeps the gain from being applied twice, which would turn 10000 at 0.5 into
    // 2500 instead of 5000.
    if (!mixer->legacyMode.load() && !slot.volumeApplied) {
      const float gain = mixer->masterVolume.load(std::memory_order_relaxed) *
                         mixer->categoryVolume[3].load(std::memory_order_relaxed);
      int16_t* v = slot.buffer->data();
      int i = 0;
      for (; i + 4 <= slot.values; i += 4) {
        v[i] = int16_t(float(v[i]) * gain);
        v[i + 1] = int16_t(float(v[i + 1]) * gain);
        v[i + 2] = int16_t(float(v[i + 2]) * gain);
        v[i + 3] = int16_t(float(v[i + 3]) * gain);
      }
      for (; i < slot.values; ++i) v[i] = int16_t(float(v[i]) * gain);
      slot.volumeApplied = true;
    }
    if (mixer->queueBlock(channel_, slot.buffer, slot.values, outChannels, 0.0f) == 0) break;
    handedOver_ += slot.values;
    if (read_ != write_) ++read_;
    --count_;
  }
}

void DefaultAudioInterface::update(float seconds) {
  time_ += seconds * speed_;
  push();
  const float duration = clip_ ? clip_->getDuration() : -1.0f;
  // A duration of 0 or less, including the -1 used without a clip, leaves the clock without an
  // upper bound.
  if (duration > 0 && time_ > duration) time_ = duration;
}

void DefaultAudioInterface::seek(float seconds) {
  time_ = seconds;
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel_ >= 0) {
    if (SoundMixer* mixer = SoundMixer::instance()) mixer->dropQueued(channel_);
    read_ = write_;
    count_ = 0;
  }
  submittedSeen_ = handedOver_ = int(seconds) * sampleRate_;
  unread_ = 0;
}

void DefaultAudioInterface::closeOutput() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second call returns here, so the destructor may follow an earlier closeOutput without
  // releasing the channel twice.
  if (channel_ < 0) return;
  if (SoundMixer* mixer = SoundMixer::instance()) {
    mixer->dropQueued(channel_);
    mixer->releaseChannel(channel_);
  }
  channel_ = -1;
}

bool DefaultAudioInterface::openOutput() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel_ < 0) {
    if (SoundMixer* mixer = SoundMixer::instance()) channel_ = mixer->allocateChannel(sampleRate_);
  }
  return channel_ >= 0;
}

int DefaultAudioInterface::channel() {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_;
}

int DefaultAudioInterface::waitingBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

int DefaultAudioInterface::submittedSeen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return submittedSeen_;
}

int DefaultAudioInterface::handedOver() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handedOver_;
}

const int16_t* DefaultAudioInterface::waitingValues(int n, int* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The cast wraps the index: read_ 250 and n 10 give slot 4.
  const Slot& slot = ring_[uint8_t(read_ + n)];
  *count = slot.values;
  return slot.buffer ? slot.buffer->data() : nullptr;
}

mk::theora::TheoraAudioInterface* DefaultAudioInterfaceFactory::createInstance(mk::theora::TheoraVideoClip* clip,
                                                                                int channels, int sampleRate) {
  return new DefaultAudioInterface(clip, channels, sampleRate);
}

}  // namespace mk::movie
