#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "mkmedia/src/sound/decoder/sounddecoder.h"
#include "mkmedia/src/sound/kwd/kwdcontainer.h"
#include "mkmedia/soundmanager.h"
#include "mkmedia/src/sound/util/soundallocator.h"
#include "mkmedia/src/sound/util/soundtaskmanager.h"

namespace mk::sound {

struct SoundResource;
struct ListenerPlacement;

// A fade from one value to another between two times of the object clock. end == 0: inactive.
struct FadeRamp {
  float from = 0.0f, to = 0.0f, start = 0.0f, end = 0.0f;
  bool stopWhenDone = false;
  bool hold = false;

  bool active() const { return end != 0.0f; }
  // Writes the value at time t into *value; true when the ramp finished and asks for a stop.
  bool step(float t, float* value);
};

// The work behind a SoundObject: a state machine that the work pass advances (update), loading its
// data, opening a decoder, waiting for play, taking a mixer channel and queueing processed blocks.
class SoundObjectBase : public util::ISoundTaskExecutable {
public:
  enum State : int {
    kLoadFromProvider = 0, kLookUpCache = 1, kWaitForLoad = 2, kCreateDecoder = 3, kOpenDecoder = 4,
    kSeek = 6, kMarkStart = 7, kGetChannel = 8, kDecode = 9, kProcess = 10, kSuspended = 11, kSubmit = 12,
    kHoldAfterEnd = 13, kEnded = 14, kStopRequested = 15, kStop = 16, kDrainAfterStop = 17, kWaitDelay = 18,
    kWaitCommand = 19, kErrorOrEnd = 20, kClosing = 21, kDrainBeforeClose = 22, kCloseDecoder = 23,
    kReleaseResource = 24, kLinger = 25, kFinished = 26,
  };
  enum Command : int { kNone = 0, kPlay = 1, kStopCommand = 2 };

  SoundObjectBase(const SoundResourceId& id, std::shared_ptr<ISoundResourceProvider> provider, int category);
  ~SoundObjectBase() override;

  int execute(uint64_t) override { return update() ? 1 : 0; }
  MK_SOUND_ALLOCATED

  // One run of the state machine; true once the object has ended.
  bool update();

  // Host side: short stores under the control lock; the update acts on them.
  void play(const SoundPlayInfo& info);
  void stop(float fade);
  void stopWithDelay(float delay);
  void stopImmediately();
  void setVolume(float volume, float fade);
  void setPan(float pan, float fade);
  void setSpeed(float speed);
  void setLayer(unsigned char layer);
  unsigned char layer() const;
  void setTag(unsigned tag);
  unsigned tag() const;
  void setPosition(const SoundVector& position);
  void requestRelease() { releaseRequest_ = 1; }
  void getStatus(SoundStatus* out) const;
  void dump() const;

  const SoundResourceId& id() const { return id_; }
  int state() const { return state_; }
  int channel() const { return channel_; }
  int category() const { return category_; }
  float volume() const;
  float pan() const;
  float clock() const;
  void advanceClock(float seconds);
  float startTime() const { return startTime_; }
  int flags() const { return flags_.load(); }
  int playPosition() const { return playPosition_; }
  // The decoded position in seconds.
  float playSeconds() const { return playSeconds_.load(); }
  bool hasLoopPoint() const { return hasLoopPoint_; }
  bool volumeRampActive() const;
  bool active() const { return active_ != 0; }
  bool hasResource() const { return resource_ != nullptr || !providerData_.empty(); }
  bool stopImmediatelySet() const { return stopImmediately_ != 0; }
  bool beingStolen() const { return beingStolen_ != 0; }
  bool needsChannel() const { return needsChannel_ != 0; }
  float effectiveVolume() const;

  // The work pass's one-shot limit: a 0.1 s fade to a stop.
  void steal();
  // Work thread (output reset): the channel is gone; a new one is to be had.
  void loseChannel();
  // Work thread (output reset): a channel taken for it again.
  void takeChannel(int channel);
  int sampleRate() const;
  void commandStop() { command_ = kStopCommand; }

  std::atomic<int> enabled3d{0};
  std::atomic<int> suspended{0};

private:
  int runState();
  void dropBlock() { block_ = DecodedBlock{}; }
  bool createDecoder();
  void process();
  // Callers hold control_.
  void computeListenerPan(const ListenerPlacement& ear);
  void clipToLoopEnd();
  void applySpeed();
  // Steps the exclusivity, suspend and layer gains of one block; returns the volume to apply.
  float updateGains(bool silent, bool fade, uint64_t layerMask);
  void applyVolume(float volume);
  // Callers hold control_.
  float effectiveVolumeLocked() const;
  int submitBlock();
  bool isDrained();
  void giveBackChannel();
  bool getChannel();

  SoundResourceId id_;
  std::shared_ptr<SoundResource> resource_;
  std::atomic<int> flags_{0};
  // Given by play() on the host's thread, read by the sound thread's state steps.
  std::atomic<float> delay_{0.0f}, holdAfterEnd_{0.0f}, startOffset_{0.0f};
  DecodedBlock block_;
  std::unique_ptr<decoder::ISoundDecoder> decoder_;
  std::shared_ptr<ISoundResourceProvider> provider_;
  std::vector<uint8_t> providerData_;
  std::atomic<int> state_{kLoadFromProvider};
  float seekTarget_ = 0.0f, startDeadline_ = 0.0f, holdDeadline_ = 0.0f;
  int playPosition_ = 0;
  std::atomic<float> playSeconds_{0.0f};
  std::atomic<int> channel_{-1};  // the host asks isPlaying() while the sound thread takes and gives back
  int sameIdNode_ = -1;
  bool container_ = false;
  kwd::Prepared header_;
  // Guards what the host's calls and the work thread's update both touch: the fade ramps, volume,
  // pan, speed, layer, tag, 3-D position, the gains, the clock. Held briefly, never across a decoder
  // or mixer call.
  mutable std::mutex control_;
  FadeRamp volumeRamp_, panRamp_;
  unsigned char layer_ = 0;
  unsigned tag_ = 0;
  SoundVector position_;
  float exclusivityGain_ = 1.0f;
  float volume_ = 0.5f;
  float speed_ = 1.0f;
  float clock_ = 0.0f;
  float endTime_ = 0.0f;
  float pan_ = 0.0f;
  float volume3d_ = 1.0f, suspendGain_ = 1.0f, layerGain_ = 1.0f;
  float startTime_ = 0.0f;
  int serial_;
  std::atomic<int> command_{kNone};
  int category_;
  std::atomic<int> releaseRequest_{0};
  bool hasLoopPoint_ = false;
  bool requestedLoad_ = false;
  bool decoderReady_ = false;
  std::atomic<int> active_{1};
  std::atomic<int> needsChannel_{0};
  std::atomic<int> beingStolen_{0};
  std::atomic<int> stopImmediately_{0};
  std::atomic<int> channelCount_{0};
  // What the status reports of the decoder (kind -1: none), kept apart from the decoder itself.
  std::atomic<int> decoderKind_{-1};
  std::atomic<float> decoderRate_{0.0f};
  bool suspendedReachedZero_ = false;
};

}  // namespace mk::sound
