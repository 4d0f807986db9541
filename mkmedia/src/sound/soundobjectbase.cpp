/*
 * Takes one sound through its life as a state machine: load the data, open a decoder, wait for a
 * play command, then decode, process and submit blocks until the sound ends or is stopped. Host
 * calls such as play, stop and setVolume only leave a command or a ramp behind; update applies
 * them and runs the states. Processed blocks go to a SoundMixer channel, which is held until its
 * audio has drained and then given back. control_ guards the volume, pan, gains, ramps and clock
 * shared between the host's calls and the updates. update returns true once the object has
 * finished.
 */
#include "mkmedia/src/sound/soundobjectbase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mkmedia/src/sound/decoder/sounddecoderogg.h"
#include "mkmedia/src/sound/decoder/sounddecoderwav.h"
#include "mkmedia/src/sound/resource/soundresourcemanager.h"
#include "mkmedia/src/sound/sameidlist.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/soundservices.h"
#include "mkmedia/src/sound/timestretch.h"
#include "mkmedia/src/sound/util/debuglog.h"

namespace mk::sound {
namespace {

std::atomic<int> gSerial{0};
// Container fix-up and decoder creation of two objects never overlap (1 free, 0 taken).
std::atomic<int> gDecoderGate{1};

// Gains move once per processed block, not per second: at 0.06, going from 1 to 0 takes 17 blocks.
constexpr float kGainStep = 0.06f;
constexpr float kExclusivityStep = 0.1f;

float length(const SoundVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// Sets the value for time t and returns true only when the ramp is done and asks for a stop. From
// 0.8 to 0 between 10 s and 12 s, t = 11 gives fraction 0.5 and value 0.4. With hold set the value
// stays at 0.8 until t = 12 and then drops to 0.
bool FadeRamp::step(float t, float* value) {
  const float span = end - start;
  float fraction;
  bool done = false;
  // A span of almost zero, or a negative one, finishes at once, which also avoids dividing by
  // zero.
  if (span < 0.001f) {
    fraction = 1.0f;
    done = true;
  } else {
    fraction = (t - start) / span;
    if (fraction >= 1.0f) {
      fraction = 1.0f;
      done = true;
    } else if (fraction < 0.0f || hold) {
      fraction = 0.0f;
    }
  }
  if (done) end = 0.0f;
  *value = from + (to - from) * fraction;
  return done && stopWhenDone;
}

// The mask keeps the serial non-negative even after the counter wraps, and the atomic increment
// gives objects made on different threads different numbers.
SoundObjectBase::SoundObjectBase(const SoundResourceId& id, std::shared_ptr<ISoundResourceProvider> provider,
                                 int category)
    : id_(id), provider_(std::move(provider)), serial_((++gSerial) & 0x7FFFFFFF), category_(category) {}

// Covers an object destroyed before its state machine reached the closing states; without it the
// mixer channel would stay claimed.
SoundObjectBase::~SoundObjectBase() {
  if (decoder_) decoder_->close();
  giveBackChannel();
}

void SoundObjectBase::play(const SoundPlayInfo& info) {
  flags_.exchange(info.flags);
  delay_ = info.delay;
  holdAfterEnd_ = info.holdAfterEnd;
  startOffset_ = info.startOffset;
  // Stored last, so an update that sees kPlay also finds this call's offset and flags. During
  // playback the command waits until the state machine is back at kWaitCommand.
  command_.exchange(kPlay);
}

// Without a fade the stop command is set directly. With one, a ramp from the current volume to 0
// replaces any running volume ramp, and update issues the stop when it ends.
void SoundObjectBase::stop(float fade) {
  if (fade == 0.0f) {
    command_ = kStopCommand;
    return;
  }
  std::lock_guard lock(control_);
  volumeRamp_ = FadeRamp{volume_, 0.0f, clock_, clock_ + fade, true, false};
}

// Like a fading stop, but the ramp holds: the volume stays unchanged for the delay and the stop
// follows at its end.
void SoundObjectBase::stopWithDelay(float delay) {
  if (delay == 0.0f) {
    command_ = kStopCommand;
    return;
  }
  std::lock_guard lock(control_);
  volumeRamp_ = FadeRamp{volume_, 0.0f, clock_, clock_ + delay, true, true};
}

void SoundObjectBase::stopImmediately() {
  // Set before the command, so the kStop state reached through this command finds the flag and
  // fades out the queued audio.
  stopImmediately_ = 1;
  command_ = kStopCommand;
}

void SoundObjectBase::setVolume(float volume, float fade) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  std::lock_guard lock(control_);
  if (fade == 0.0f) {
    volume_ = volume;
    return;
  }
  // Starts from the current volume, even in the middle of another ramp, so the level does not
  // jump.
  volumeRamp_ = FadeRamp{volume_, volume, clock_, clock_ + fade, false, false};
}

void SoundObjectBase::setPan(float pan, float fade) {
  pan = std::clamp(pan, -1.0f, 1.0f);
  std::lock_guard lock(control_);
  if (fade == 0.0f) {
    pan_ = pan;
    return;
  }
  panRamp_ = FadeRamp{pan_, pan, clock_, clock_ + fade, false, false};
}

void SoundObjectBase::setLayer(unsigned char l) {
  if (l == 0) {
    debug::print("*** error sound layer value 0 is reserved by soundsystem.\n");
    return;
  }
  if (l >= SoundMixer::kLayers) {
    debug::print("*** error sound layer value %d over max (must be < 64)\n", l);
    return;
  }
  const SoundMixer* mixer = SoundMixer::instance();
  // Takes the mask's state at once instead of ramping: with only bit 2 set in the mask, layer 2
  // starts at gain 1 and layer 3 at 0. Later mask changes are ramped in updateGains.
  const float gain = mixer && ((mixer->layerMask.load() >> l) & 1) ? 1.0f : 0.0f;
  std::lock_guard lock(control_);
  layer_ = l;
  layerGain_ = gain;
}

// Limits only the lower end; applySpeed clamps the combined speed to between 0.2 and 5.
void SoundObjectBase::setSpeed(float speed) {
  std::lock_guard lock(control_);
  speed_ = speed < 0.2f ? 0.2f : speed;
}

unsigned char SoundObjectBase::layer() const {
  std::lock_guard lock(control_);
  return layer_;
}

void SoundObjectBase::setTag(unsigned tag) {
  std::lock_guard lock(control_);
  tag_ = tag;
}

unsigned SoundObjectBase::tag() const {
  std::lock_guard lock(control_);
  return tag_;
}

void SoundObjectBase::setPosition(const SoundVector& position) {
  std::lock_guard lock(control_);
  position_ = position;
}

float SoundObjectBase::volume() const {
  std::lock_guard lock(control_);
  return volume_;
}

float SoundObjectBase::pan() const {
  std::lock_guard lock(control_);
  return pan_;
}

float SoundObjectBase::clock() const {
  std::lock_guard lock(control_);
  return clock_;
}

void SoundObjectBase::advanceClock(float seconds) {
  std::lock_guard lock(control_);
  clock_ += seconds;
}

bool SoundObjectBase::volumeRampActive() const {
  std::lock_guard lock(control_);
  return volumeRamp_.active();
}

// Fades out over 0.1 s of the object's clock and then stops, so the channel comes back through the
// normal drain and not abruptly.
void SoundObjectBase::steal() {
  std::lock_guard lock(control_);
  volumeRamp_ = FadeRamp{volume_, 0.0f, clock_, clock_ + 0.1f, true, false};
  beingStolen_ = 1;
}

// Gives the channel up without draining it. A block waiting in kSubmit is kept, and that state
// asks for a new channel.
void SoundObjectBase::loseChannel() {
  if (channel_ < 0) return;
  if (SoundMixer* mixer = SoundMixer::instance()) mixer->releaseChannel(channel_);
  channel_ = -1;
  SameIdList::instance().unlink(sameIdNode_);
  sameIdNode_ = -1;
  needsChannel_ = 1;
}

void SoundObjectBase::takeChannel(int channel) {
  channel_ = channel;
  needsChannel_ = 0;
}

int SoundObjectBase::sampleRate() const { return decoder_ ? decoder_->sampleRate() : 44100; }

float SoundObjectBase::effectiveVolume() const {
  std::lock_guard lock(control_);
  return effectiveVolumeLocked();
}

// The caller must hold control_; updateGains and getStatus already do, which is why this is
// separate from effectiveVolume. The result is a plain product, so any factor at 0 silences the
// sound. Volume 0.5, category 0.8 and duck 0.5, with the rest at 1, give 0.2. The voice category
// is exempt from ducking.
float SoundObjectBase::effectiveVolumeLocked() const {
  const SoundMixer* mixer = SoundMixer::instance();
  if (!mixer) return 0.0f;
  const int c = std::clamp(category_, 0, SoundMixer::kCategories - 1);
  constexpr auto relaxed = std::memory_order_relaxed;
  const float duck =
      mixer->duckingEnabled && category_ != kSoundCategoryVoice ? mixer->duckCurrent.load(relaxed) : 1.0f;
  return layerGain_ * suspendGain_ * volume3d_ * exclusivityGain_ * volume_ * mixer->categoryVolume[c].load(relaxed) *
         mixer->masterVolume.load(relaxed) * mixer->layerVolume[layer_ & 63].load(relaxed) * duck;
}

void SoundObjectBase::getStatus(SoundStatus* out) const {
  if (!out) return;
  out->serial = serial_;
  out->id = id_;
  out->channelCount = channelCount_;
  out->decoderKind = decoderKind_;
  out->sampleRate = decoderRate_;
  out->category = category_;
  std::lock_guard lock(control_);
  out->pan = pan_;
  out->volume = effectiveVolumeLocked();
  out->position = position_;
}

void SoundObjectBase::dump() const {
  float pan, volume3d;
  {
    // The values are copied under the lock so that the printing happens outside it.
    std::lock_guard lock(control_);
    pan = pan_;
    volume3d = volume3d_;
  }
  debug::print("id <%s> state <%d>\n", id_.c_str(), state_.load());
  debug::print("channelcount <%d> pan <%.3f> 3dvol <%.3f>\n", channelCount_.load(), pan, volume3d);
}

bool SoundObjectBase::update() {
  // Works from whatever state the object is in. The exchange consumes the request, so it redirects
  // the state machine only once.
  if (releaseRequest_.exchange(0)) state_ = kErrorOrEnd;
  {
    std::lock_guard lock(control_);
    if (volumeRamp_.active() && volumeRamp_.step(clock_, &volume_)) command_ = kStopCommand;
    if (panRamp_.active()) panRamp_.step(clock_, &pan_);
  }
  // Runs states until one leaves state_ unchanged, meaning it is waiting. During playback one
  // update therefore decodes, processes and submits block after block until the mixer's ring is
  // full.
  for (;;) {
    const int before = state_;
    const int result = runState();
    if (result != 0) return true;
    if (state_ == before) return false;
  }
}

// Prefers data read from the provider and falls back to the cached resource. The decoder is chosen
// by the first bytes of the payload after the container header, not by the id. Returns false for
// missing data, a failed prepare or an unknown format.
bool SoundObjectBase::createDecoder() {
  uint8_t* data = providerData_.empty() ? (resource_ ? resource_->data : nullptr) : providerData_.data();
  const int size = providerData_.empty() ? (resource_ ? resource_->size : 0) : int(providerData_.size());
  if (!data || size <= 0) return false;
  const bool prepared = kwd::prepare(data, size, &header_);
  container_ = prepared && header_.container;
  if (!prepared) return false;
  const uint8_t* payload = data + header_.payloadOffset;
  const int payloadSize = size - header_.payloadOffset;
  // The size tests come first so that the comparisons stay inside the payload.
  if (payloadSize >= 3 && std::memcmp(payload, "Ogg", 3) == 0) {
    decoder_ = std::make_unique<decoder::SoundDecoderOgg>();
  } else if (payloadSize >= 12 && std::memcmp(payload, "RIFF", 4) == 0 && std::memcmp(payload + 8, "WAVE", 4) == 0) {
    decoder_ = std::make_unique<decoder::SoundDecoderWav>();
  } else {
    return false;
  }
  decoderKind_ = decoder_->kind();
  decoderRate_ = float(decoder_->sampleRate());
  return true;
}

// Needs decoder_, whose rate the channel is set to. Joining the same-id list here means that only
// objects with a channel count as older or newer in process.
bool SoundObjectBase::getChannel() {
  SoundMixer* mixer = SoundMixer::instance();
  const int c = mixer ? mixer->allocateChannel(decoder_->sampleRate()) : -1;
  if (c < 0) return false;
  channel_ = c;
  needsChannel_ = 0;
  sameIdNode_ = SameIdList::instance().append(this);
  return true;
}

void SoundObjectBase::giveBackChannel() {
  if (channel_ >= 0) {
    if (SoundMixer* mixer = SoundMixer::instance()) mixer->releaseChannel(channel_);
    // Cleared so that a second call, for example from the destructor, cannot release a channel
    // that another object has since been given.
    channel_ = -1;
  }
  SameIdList::instance().unlink(sameIdNode_);
  sameIdNode_ = -1;
}

// With no channel or no mixer the answer is true, so the drain states cannot wait forever.
bool SoundObjectBase::isDrained() {
  if (channel_ < 0) return true;
  SoundMixer* mixer = SoundMixer::instance();
  return !mixer || mixer->isChannelDrained(channel_);
}

// Runs one state and returns 1 only when the object has finished. A state that has to wait leaves
// state_ unchanged, which ends the loop in update until the next call.
int SoundObjectBase::runState() {
  SoundResourceManager* resources = resourceManager();
  switch (state_) {
    case kLoadFromProvider: {
      active_ = 1;
      if (!provider_) {
        state_ = kLookUpCache;
        break;
      }
      const int size = provider_->getSize(id_);
      if (size <= 0) {
        // Goes straight to the end, since no decoder, channel or cached resource is held yet.
        state_ = kFinished;
        break;
      }
      providerData_.resize(size_t(size));
      state_ = readWholeSound(*provider_, id_, providerData_.data(), size) ? kCreateDecoder : kFinished;
      if (state_ == kFinished) providerData_.clear();
      break;
    }
    case kLookUpCache:
      if (!resources) break;
      if ((resource_ = resources->find(id_))) {
        requestedLoad_ = false;
        state_ = kCreateDecoder;
      } else {
        resources->requestLoad(id_);
        // Remembers that this object asked for the load, so that kReleaseResource asks for exactly
        // one matching unload. A resource that was already cached is not unloaded by this object.
        requestedLoad_ = true;
        state_ = kWaitForLoad;
      }
      break;
    case kWaitForLoad:
      if (resources && (resource_ = resources->find(id_))) state_ = kCreateDecoder;
      break;
    case kCreateDecoder: {
      // Tries the gate without blocking: if another object holds it, the state stays and the next
      // update tries again.
      if (gDecoderGate.exchange(0) == 0) break;
      const bool made = createDecoder();
      // Opened before the result is looked at, so a failed creation cannot leave the gate shut for
      // all other objects.
      gDecoderGate = 1;
      if (!made) {
        container_ = false;
        state_ = kReleaseResource;
      } else {
        state_ = kOpenDecoder;
      }
      break;
    }
    case kOpenDecoder: {
      uint8_t* data = providerData_.empty() ? resource_->data : providerData_.data();
      const int size = providerData_.empty() ? resource_->size : int(providerData_.size());
      // 0 means the decoder is still opening, so the same call is repeated on the next update.
      const int r = decoder_->open(data + header_.payloadOffset, size - header_.payloadOffset);
      if (r < 0) {
        state_ = kErrorOrEnd;
      } else if (r > 0) {
        hasLoopPoint_ = !(flags_ & kSoundPlayIgnoreLoopEntry) && container_ && header_.hasLoop && header_.loopEnd > 0;
        decoderReady_ = true;
        decoderRate_ = float(decoder_->sampleRate());
        // The delay counts from the moment the decoder is open, not from the call to play.
        startDeadline_ = clock_ + delay_;
        state_ = kWaitDelay;
      }
      break;
    }
    case kWaitDelay:
      if (clock_ >= startDeadline_) state_ = kWaitCommand;
      break;
    case kWaitCommand: {
      // Read once, so both tests below see the same command even if the host changes it in
      // between.
      const int command = command_.load();
      if (command == kPlay) {
        stopImmediately_ = 0;  // a new play ends what stopImmediately asked of the last one
        if (startOffset_ > 0.0f) {
          decoder_->seek(startOffset_);
          // The position is counted in frames: an offset of 1.5 s at 44100 Hz gives 66150. Loop
          // handling compares it with the header's loop points.
          playPosition_ = int(float(decoder_->sampleRate()) * startOffset_);
        } else {
          decoder_->seek(0.0f);
          playPosition_ = 0;
        }
        command_ = kNone;
        state_ = kMarkStart;
      } else if (command == kStopCommand) {
        command_ = kNone;
        state_ = kEnded;
      }
      break;
    }
    case kMarkStart:
      startTime_ = clock_;
      state_ = kGetChannel;
      break;
    case kGetChannel:
      // Checked before asking for a channel, so a sound can be stopped while every channel is
      // taken.
      if (command_ == kStopCommand) {
        dropBlock();
        state_ = kStopRequested;
      } else if (getChannel()) {
        state_ = kDecode;
      }
      break;
    case kDecode: {
      dropBlock();
      if (command_ == kStopCommand) {
        command_ = kNone;
        state_ = kStopRequested;
        break;
      }
      const int r = decoder_->decode(block_);
      if (r == decoder::kEndOfData) {
        // Looping the whole sound wins over holdAfterEnd_, which then has no effect.
        if (flags_ & kSoundPlayLoop) {
          seekTarget_ = 0.0f;
          playPosition_ = 0;
          state_ = kSeek;
        } else if (holdAfterEnd_ > 0.0f) {
          holdDeadline_ = clock_ + holdAfterEnd_;
          state_ = kHoldAfterEnd;
        } else {
          state_ = kEnded;
        }
      } else if (r < 0) {
        state_ = kErrorOrEnd;
      } else {
        channelCount_ = block_.format == 1 ? 2 : 1;
        state_ = kProcess;
      }
      break;
    }
    case kSeek:
      decoder_->seek(seekTarget_);
      state_ = kDecode;
      break;
    case kProcess:
      process();
      // Once the suspend gain has reached 0, the block is kept here in block_ instead of being
      // submitted.
      state_ = suspendedReachedZero_ ? kSuspended : kSubmit;
      break;
    case kSuspended:
      if (command_ == kStopCommand) {
        dropBlock();
        state_ = kStopRequested;
      } else if (!suspended) {
        // Drops what was queued before the suspension, so the sound resumes with the kept block
        // and not with old audio. That block was already scaled to silence, and the gain climbs
        // again with the following ones.
        if (SoundMixer* mixer = SoundMixer::instance()) mixer->flushChannel(channel_);
        state_ = kSubmit;
      }
      break;
    case kSubmit: {
      // Without a channel (an output reset found none) keep asking, as when getting one.
      if (channel_ < 0 && !getChannel()) break;
      // 0 means the ring is full: the state stays and the same block is offered again later.
      // process is not repeated, which matters because it changes the samples in place and would
      // apply speed and volume twice.
      const int r = submitBlock();
      if (r < 0) {
        state_ = kErrorOrEnd;
      } else if (r > 0) {
        if (!(flags_ & kSoundPlayIgnoreLoopEntry) && container_ && header_.hasLoop && header_.loopEnd >= 1 &&
            playPosition_ >= header_.loopEnd) {
          // The seek takes seconds while the header counts frames: a loop start of 44100 at 44100
          // Hz seeks to 1.0 s. playPosition_ is set back to match, otherwise the next block would
          // trigger the loop again.
          seekTarget_ = float(header_.loopStart) / float(decoder_->sampleRate());
          playPosition_ = header_.loopStart;
          state_ = kSeek;
        } else {
          state_ = kDecode;
        }
      }
      break;
    }
    case kHoldAfterEnd:
      if (command_ == kStopCommand || clock_ > holdDeadline_) state_ = kEnded;
      break;
    case kEnded:
    case kStopRequested:
      state_ = kStop;
      break;
    case kStop:
      // An ordinary stop lets the queued blocks play out; only stopImmediately silences them.
      if (stopImmediately_ && channel_ >= 0) {
        if (SoundMixer* mixer = SoundMixer::instance()) mixer->fadeOutQueued(channel_);
      }
      startTime_ = 0.0f;
      state_ = kDrainAfterStop;
      break;
    case kDrainAfterStop:
      // The channel is kept until everything queued has been played. The decoder stays open, so a
      // later play can restart from kWaitCommand, unless kSoundPlayFinishAfterStop ends the object
      // here.
      if (isDrained()) {
        giveBackChannel();
        state_ = (flags_ & kSoundPlayFinishAfterStop) ? kErrorOrEnd : kWaitCommand;
      }
      break;
    case kErrorOrEnd:
      state_ = kClosing;
      break;
    case kClosing:
      state_ = kDrainBeforeClose;
      break;
    case kDrainBeforeClose:
      if (isDrained()) {
        giveBackChannel();
        state_ = kCloseDecoder;
      }
      break;
    case kCloseDecoder:
      // A close that returns 0 is not finished yet and is called again on the next update. Without
      // a decoder the step is skipped.
      if (!decoder_ || decoder_->close() != 0) state_ = kReleaseResource;
      break;
    case kReleaseResource:
      // The object's own reference goes first, then the unload request.
      resource_.reset();
      if (requestedLoad_ && resources) resources->requestUnload(id_);
      requestedLoad_ = false;
      endTime_ = clock_;
      state_ = kLinger;
      break;
    case kLinger:
      // With kSoundPlayLinger the object stays for one more second of its clock after releasing
      // its data.
      if (!(flags_ & kSoundPlayLinger) || clock_ > endTime_ + 1.0f) state_ = kFinished;
      break;
    case kFinished:
    default:
      active_ = 0;
      return 1;
  }
  return 0;
}

// Called with control_ held; overwrites pan_, so a pan set by the host does not last while the
// sound is placed. The pan is the cosine between the direction to the sound and the listener's
// right, which is up cross front. With up (0,1,0), front (0,0,1) and the sound at (3,0,4) from the
// listener, r is 5 and the pan 0.6.
void SoundObjectBase::computeListenerPan(const ListenerPlacement& l) {
  const SoundVector d{position_.x - l.position.x, position_.y - l.position.y, position_.z - l.position.z};
  const float r = length(d);
  // A sound practically at the listener has no direction, so it is centred; this also avoids
  // dividing by a tiny distance.
  if (r >= 0.01f) {
    const SoundVector& f = l.front;
    const SoundVector& u = l.up;
    const SoundVector right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const float rl = length(right);
    pan_ = rl > 0.0f ? (d.x * right.x + d.y * right.y + d.z * right.z) / (r * rl) : 0.0f;
  } else {
    pan_ = 0.0f;
  }
  if (r <= l.nearDistance) {
    volume3d_ = 1.0f;
  } else if (r >= l.farDistance) {
    volume3d_ = 0.0f;
  } else {
    // Falls linearly from near to far: r = 5 with near 2 and far 12 gives 0.7. The two tests above
    // ensure that far is greater than near here, so the divisor is positive.
    volume3d_ = std::clamp(1.0f - (r - l.nearDistance) / (l.farDistance - l.nearDistance), 0.0f, 1.0f);
  }
}

// Cuts the block at the loop end so that no audio beyond it is heard. With the position at 900,
// the loop end at 1000 and 256 stereo frames, 100 frames or 200 values remain. decodedValues is
// left alone, so submitBlock still moves the position past the loop end and kSubmit seeks back.
void SoundObjectBase::clipToLoopEnd() {
  if ((flags_ & kSoundPlayIgnoreLoopEntry) || !container_ || !header_.hasLoop || header_.loopEnd <= 0) return;
  const int channels = block_.format == 1 ? 2 : 1;
  const int frames = block_.valueCount / channels;
  if (playPosition_ + frames >= header_.loopEnd) {
    block_.valueCount = channels * std::max(header_.loopEnd - playPosition_, 0);
  }
}

void SoundObjectBase::applySpeed() {
  SoundMixer* mixer = SoundMixer::instance();
  if (!mixer) return;
  const int c = std::clamp(category_, 0, SoundMixer::kCategories - 1);
  float speed;
  unsigned char layer;
  {
    std::lock_guard lock(control_);
    speed = speed_;
    layer = layer_;
  }
  constexpr auto relaxed = std::memory_order_relaxed;
  const float factor = std::clamp(
      mixer->categorySpeed[c].load(relaxed) * speed * mixer->layerSpeed[layer & 63].load(relaxed), 0.2f, 5.0f);
  const float unaffected = mixer->speedUnaffectedTime.load(relaxed);
  // Leaves the start of a sound at its own speed. With 0.5 s at 44100 Hz, blocks are stretched
  // only once 22050 values have been queued on the channel.
  if (channel_ >= 0 && float(mixer->queuedValues(channel_)) < unaffected * float(mixer->channelSampleRate(channel_))) {
    return;
  }
  // Works in the block's own buffer and returns the new value count, which replaces the old one.
  block_.valueCount = timeStretchBlock(block_.buffer->data(), block_.valueCount, block_.format, factor);
}

void SoundObjectBase::applyVolume(float v) {
  int16_t* data = block_.buffer->data();
  for (int i = 0; i < block_.valueCount; ++i) data[i] = int16_t(float(data[i]) * v);
}

// Clipping must come before the speed change, because loop points count source frames and not
// stretched ones. Volume comes last and is computed once for the whole block.
void SoundObjectBase::process() {
  suspendedReachedZero_ = false;
  if (!block_.buffer) return;
  clipToLoopEnd();
  applySpeed();
  SameIdList& same = SameIdList::instance();
  const bool silent = (flags_ & kSoundPlaySilentWhileOlder) && same.hasOlder(sameIdNode_);
  // Silence wins over fading when both an older and a newer sound with the same id exist.
  const bool fade = !silent && (flags_ & kSoundPlayFadeWhileNewer) && same.hasNewer(sameIdNode_);
  const SoundMixer* mixer = SoundMixer::instance();
  const uint64_t layerMask = mixer ? mixer->layerMask.load() : 0;
  const bool placed = listener().enabled && enabled3d;
  // Fetched before control_ is taken, so the listener's placement is not read while that lock is
  // held.
  const ListenerPlacement ear = placed ? listener().placement() : ListenerPlacement{};
  float volume;
  {
    std::lock_guard lock(control_);
    if (placed) computeListenerPan(ear);
    volume = updateGains(silent, fade, layerMask);
  }
  applyVolume(volume);
}

// Moves each gain one step per block and returns the resulting volume; control_ must be held.
// Giving way to an older sound mutes at once, while fading for a newer one and coming back go in
// steps of 0.1.
float SoundObjectBase::updateGains(bool silent, bool fade, uint64_t layerMask) {
  if (silent) {
    exclusivityGain_ = 0.0f;
  } else if (fade) {
    exclusivityGain_ = std::clamp(exclusivityGain_ - kExclusivityStep, 0.0f, 1.0f);
  } else {
    exclusivityGain_ = std::clamp(exclusivityGain_ + kExclusivityStep, 0.0f, 1.0f);
  }
  if (suspended) {
    suspendGain_ -= kGainStep;
    if (suspendGain_ <= 0.0f) {
      suspendGain_ = 0.0f;
      // Tells kProcess that the fade to silence is complete and the object may rest in kSuspended.
      suspendedReachedZero_ = true;
    }
  } else {
    suspendGain_ = std::min(suspendGain_ + kGainStep, 1.0f);
  }
  // Layer 0 ignores the mask and is always open. The min and max below stop at the target, so the
  // gain cannot swing around it.
  const float target = layer_ == 0 ? 1.0f : (((layerMask >> (layer_ & 63)) & 1) ? 1.0f : 0.0f);
  if (layerGain_ < target) layerGain_ = std::min(layerGain_ + kGainStep, target);
  if (layerGain_ > target) layerGain_ = std::max(layerGain_ - kGainStep, target);
  return effectiveVolumeLocked();
}

int SoundObjectBase::submitBlock() {
  const int channels = block_.format == 1 ? 2 : block_.format == 2 ? 1 : 0;
  if (channels == 0) return -14;
  // A block emptied by clipping or stretching counts as submitted, so decoding goes on, but it
  // does not move the position.
  if (block_.valueCount < 1) return 1;
  SoundMixer* mixer = SoundMixer::instance();
  if (!mixer) return -14;
  float pan;
  {
    std::lock_guard lock(control_);
    pan = pan_;
  }
  // Passes a copy of the buffer pointer, so block_ still has its buffer when the ring is full and
  // 0 comes back.
  const int r = mixer->queueBlock(channel_, block_.buffer, block_.valueCount, channels, pan);
  if (r > 0) {
    // Uses the decoded count, not the stretched one, so the position follows the source: 2048
    // stereo values advance it by 1024 frames at any speed.
    playPosition_ += block_.decodedValues / channels;
    playSeconds_ = float(playPosition_) / float(decoder_->sampleRate());
    block_.buffer.reset();
  }
  return r;
}

}  // namespace mk::sound
