#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "mkmedia/src/sound/wavebuffer.h"

namespace mk::sound {

// One queued block of a channel: the channel owns the buffer from queueing until the block is
// converted or dropped. `taken` counts values already converted when a block too large for one
// hand-over goes out in pieces.
struct ChannelBlock {
  WaveBufferPtr buffer;
  int valueCount = 0;
  int channels = 0;
  float pan = 0.0f;
  int taken = 0;
};

struct MixerChannel {
  static constexpr int kSlots = 8;

  int16_t* staging = nullptr;  // 16 KiB
  int index = 0;
  int allocated = 0;
  int queuedValues = 0;
  int submittedValues = 0;
  int sampleRate = 0;
  int pendingBytes = 0;
  float lastHandOver = 0.0f;
  uint16_t head = 0, tail = 0, count = 0;
  ChannelBlock blocks[kSlots];
  std::mutex mutex;
};

// Between the sound objects and the output: owns the mixing parameters every object reads and 20
// channels. Objects queue processed 16-bit blocks on their channel; the mix threads pan them into
// interleaved stereo and hand them to the channel's own output stream. Channels are never summed
// here: the platform's audio engine sums the streams.
class SoundMixer {
public:
  static constexpr int kChannels = 20;
  static constexpr int kStagingBytes = 16 * 1024;
  static constexpr int kHandOverBytes = 8192;
  static constexpr int kCategories = 8;
  static constexpr int kLayers = 64;

  SoundMixer();
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // The process's mixer (made with the sound manager); null without one.
  static SoundMixer* instance();
  static void setInstance(SoundMixer* mixer);

  // Polled: starts the output and builds the channels. 0 in progress, 1 done.
  int initialize(int sampleRate);
  // Polled: waits for the mix threads to leave their passes, stops the output, frees the channels.
  int terminate();
  // Whether terminate is waiting for a mix thread to leave its pass.
  bool awaitingMixThreads() const { return terminateStep_ == 1 && activeMixThreads.load() > 0; }

  int allocateChannel(int sampleRate);
  // -1 for an empty block (the buffer is let go), -2 for a negative channel, 0 when the ring is
  // full (the caller keeps the block), 1 when queued.
  int queueBlock(int channel, WaveBufferPtr buffer, int valueCount, int channels, float pan);
  void fadeOutQueued(int channel);
  void flushChannel(int channel);
  void releaseChannel(int channel);
  int submittedValues(int channel);
  int queuedValues(int channel);
  int channelSampleRate(int channel);
  void dropQueued(int channel);
  // No queued block, no staged data and nothing queued in the channel's output stream.
  bool isChannelDrained(int channel);

  // One pass of mix thread t of n over its channels; returns the hand-overs that failed and sets
  // attempted to the number tried.
  int mixPass(int t, int n, int* attempted);
  // The body of mix thread t of n: passes until the mix-stop flag. After a pass in which no
  // hand-over succeeded the thread waits until it is woken for one of its channels: a block queued
  // there, room in the channel's output stream, or the stop.
  void mixLoop(int t, int n);
  // Wakes the mix thread that serves the channel (every mix thread for -1).
  void wake(int channel);
  // Sets the mix-stop flag and wakes every mix thread, so each leaves its loop.
  void stopMixThreads();
  // Passes made by the mix threads so far.
  uint64_t mixPasses() const { return mixPasses_.load(std::memory_order_relaxed); }

  int channelCount() const { return channelCount_.load(); }
  int lastAllocated() const { return lastAllocated_.load(); }

  // Shared mixing parameters: the host's calls store them, the work pass, the object updates and the
  // mix threads read them. Each is a value of its own (none has to agree with another), so each is an
  // atomic read and stored without a lock.
  std::atomic<int> silentMode{0};
  std::atomic<int> legacyMode{0};
  std::atomic<float> gameClock{0.0f};
  std::atomic<float> categoryVolume[kCategories];
  std::atomic<float> masterVolume{1.0f};
  std::atomic<float> categorySpeed[kCategories];
  std::atomic<float> layerVolume[kLayers];
  std::atomic<float> layerSpeed[kLayers];
  std::atomic<float> speedUnaffectedTime{0.0f};
  std::atomic<uint64_t> layerMask{~uint64_t(0)};
  std::atomic<int> duckingEnabled{0};
  std::atomic<float> duckTarget{1.0f};
  std::atomic<float> duckCurrent{1.0f};
  std::atomic<int> mixStop{0};
  std::atomic<int> activeMixThreads{0};
  std::atomic<int> mixExit{1};

private:
  MixerChannel* channel(int index);
  void convertInto(MixerChannel& ch);

  // A wake word per mix thread that serves a channel (thread t serves the channels c with
  // c mod n = t, so only the first 20 serve any), the last one shared by the threads beyond.
  static constexpr int kWakeWords = kChannels + 1;
  std::atomic<uint32_t>& wakeWord(int thread) { return wakes_[thread < kChannels ? thread : kChannels]; }

  std::atomic<uint32_t> wakes_[kWakeWords] = {};
  std::atomic<int> mixThreads_{0};
  std::atomic<uint64_t> mixPasses_{0};
  MixerChannel* channels_ = nullptr;
  uint8_t* stagingBlock_ = nullptr;
  std::atomic<int> channelCount_{0};
  std::atomic<int> lastAllocated_{-1};
  int error_ = 0;
  int initStep_ = 0;
  int terminateStep_ = 0;
};

}  // namespace mk::sound
