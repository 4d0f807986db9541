/*
 * Carries 16-bit blocks from a ring per channel through a staging area to that channel's output
 * stream. queueBlock fills the ring and wakes the mix thread serving the channel; that thread's
 * mixLoop runs mixPass, which pans the blocks into stereo and submits what is staged. The
 * channel's mutex guards its ring, its staged bytes and its counters, so sound objects and mix
 * threads can work on the same channel. initialize and terminate are step machines that the caller
 * repeats until they return nonzero, and the channels are freed only once no mix thread is active.
 */
#include "mkmedia/src/sound/soundmixer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/util/soundthread.h"

namespace mk::sound {
namespace {

std::atomic<SoundMixer*> gMixer{nullptr};

// The values of a block still to convert that fit the room left in the hand-over. A block that
// could never fit whole goes out in pieces of whole frames, so a block slowed below speed 1 does
// not stall its channel.
int valuesToTake(const ChannelBlock& b, int pendingBytes) {
  // Room is counted at 2 bytes per source value, but convertInto writes 4 bytes for a mono value.
  // 4096 mono values therefore pass this test and fill the 16 KiB staging area exactly, so raising
  // kHandOverBytes alone would overrun it.
  const int left = b.valueCount - b.taken;
  if (pendingBytes + left * 2 <= SoundMixer::kHandOverBytes) return left;
  if (b.valueCount * 2 <= SoundMixer::kHandOverBytes) return 0;  // fits whole into the next hand-over
  // Mono expansion can leave more than 8192 bytes staged. The room is then negative, and
  // convertInto stops on any result of zero or less.
  const int room = (SoundMixer::kHandOverBytes - pendingBytes) / 2;
  return room / b.channels * b.channels;
}

}  // namespace

// The arrays have no initial value in the class, so without these fills every category and layer
// would start at zero volume and zero speed.
SoundMixer::SoundMixer() {
  std::fill(std::begin(categoryVolume), std::end(categoryVolume), 1.0f);
  std::fill(std::begin(categorySpeed), std::end(categorySpeed), 1.0f);
  std::fill(std::begin(layerVolume), std::end(layerVolume), 1.0f);
  std::fill(std::begin(layerSpeed), std::end(layerSpeed), 1.0f);
}

// The demand listener goes first, because its callback calls wake on this object.
SoundMixer::~SoundMixer() {
  removeOutputDemandListener(this);
  delete[] channels_;
  SoundMemoryAllocator::freeMem(stagingBlock_);
}

SoundMixer* SoundMixer::instance() { return gMixer.load(); }
void SoundMixer::setInstance(SoundMixer* mixer) { gMixer = mixer; }

// Gives null for an index outside the built channels, and for every index before initialize or
// after terminate. The public methods rely on this to turn a bad index into a harmless return.
MixerChannel* SoundMixer::channel(int index) {
  if (index < 0 || index >= channelCount_.load() || !channels_) return nullptr;
  return &channels_[index];
}

// Advances one step per call, so it takes at least four calls. A failed output start is kept in
// error_ and the channels are still built; the last call then returns the negative error instead
// of 1 and resets the machine.
int SoundMixer::initialize(int sampleRate) {
  switch (initStep_) {
    case 0:
      error_ = 0;
      setOutputDemandListener([](void* self, int index) { static_cast<SoundMixer*>(self)->wake(index); }, this);
      initStep_ = 1;
      return 0;
    case 1: {
      const int r = soundOutputInitialize();
      if (r < 0) error_ = r;
      if (r != 0) initStep_ = 2;
      return 0;
    }
    case 2: {
      stagingBlock_ = static_cast<uint8_t*>(
          SoundMemoryAllocator::allocMem(kChannels * kStagingBytes + 16, __FILE_NAME__, __LINE__));
      // Rounds up to a 16-byte boundary, which is what the 16 spare bytes are for. An address
      // ending in hex 8 moves up by 8, one ending in 0 stays. stagingBlock_ keeps the original
      // pointer, as that is the one to free.
      uint8_t* aligned = stagingBlock_ + ((16 - (reinterpret_cast<uintptr_t>(stagingBlock_) & 15)) & 15);
      channels_ = new MixerChannel[kChannels];
      for (int i = 0; i < kChannels; ++i) {
        MixerChannel& ch = channels_[i];
        ch.staging = reinterpret_cast<int16_t*>(aligned + i * kStagingBytes);
        ch.index = i;
        ch.sampleRate = sampleRate;
      }
      channelCount_ = stagingBlock_ ? kChannels : 0;
      initStep_ = 3;
      return 0;
    }
    default:
      initStep_ = 0;
      return error_ < 0 ? error_ : 1;
  }
}

// The order matters: mix threads read channels_ and submit to the output, so both must outlive the
// last pass. Clearing mixStop at the end lets a later set of mix threads run.
int SoundMixer::terminate() {
  switch (terminateStep_) {
    case 0:
      stopMixThreads();
      terminateStep_ = 1;
      return 0;
    case 1:
      if (activeMixThreads.load() == 0) terminateStep_ = 2;
      return 0;
    case 2:
      if (soundOutputTerminate() != 0) terminateStep_ = 3;
      return 0;
    default:
      channelCount_ = 0;
      delete[] channels_;
      channels_ = nullptr;
      SoundMemoryAllocator::freeMem(stagingBlock_);
      stagingBlock_ = nullptr;
      mixStop = 0;
      terminateStep_ = 0;
      return 1;
  }
}

// Searches round-robin from the channel after the last one given out, starting at 0 the first
// time. A released channel may still hold queued or staged audio, so it is passed over until both
// are gone. Returns -1 when no channel is free.
int SoundMixer::allocateChannel(int sampleRate) {
  const int count = channelCount_.load();
  for (int tried = 1; tried <= count; ++tried) {
    const int index = (lastAllocated_.load() + tried) % count;
    MixerChannel& ch = channels_[index];
    std::lock_guard lock(ch.mutex);
    if (ch.allocated || ch.count != 0 || ch.pendingBytes != 0 || isVoiceUnavailable(index)) continue;
    ch.pendingBytes = 0;
    ch.lastHandOver = 0.0f;
    ch.queuedValues = 0;
    ch.submittedValues = 0;
    ch.sampleRate = sampleRate;
    ch.allocated = 1;
    setVoiceInUse(index, true);
    setVoiceSourceRate(index, sampleRate);
    lastAllocated_ = index;
    return index;
  }
  return -1;
}

int SoundMixer::queueBlock(int index, WaveBufferPtr buffer, int valueCount, int channels, float pan) {
  if (valueCount < 1) return -1;
  if (index < 0) return -2;
  MixerChannel* ch = channel(index);
  if (!ch || !buffer) return -2;
  std::unique_lock lock(ch->mutex);
  // At most 7 of the 8 slots are used, so head equals tail only when the ring is empty.
  if (ch->count >= MixerChannel::kSlots - 1) return 0;
  if (silentMode) std::memset(buffer->data(), 0, size_t(valueCount) * 2);
  ch->blocks[ch->tail] = ChannelBlock{std::move(buffer), valueCount, channels, pan, 0};
  ch->queuedValues += valueCount;
  ch->tail = uint16_t((ch->tail + 1) % MixerChannel::kSlots);
  ++ch->count;
  // Unlocked before the wake, so the woken mix thread does not run straight into a mutex still
  // held here.
  lock.unlock();
  wake(index);
  return 1;
}

// Ramps the oldest queued block down to silence over 64 frames, or over its whole length if
// shorter, and zeroes the later blocks. The blocks stay queued, so the channel still drains in the
// normal way and the sound ends without a click.
void SoundMixer::fadeOutQueued(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return;
  std::lock_guard lock(ch->mutex);
  if (ch->count == 0) return;
  ChannelBlock& head = ch->blocks[ch->head];
  const int frames = head.valueCount / std::max(head.channels, 1);
  const float step = frames <= 64 ? 1.0f / float(std::max(frames, 1)) : 1.0f / 64.0f;
  int16_t* data = head.buffer->data();
  float gain = 1.0f;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < head.channels; ++c) data[f * head.channels + c] = int16_t(float(data[f * head.channels + c]) * gain);
    gain = std::max(gain - step, 0.0f);
  }
  for (int i = 1, slot = (ch->head + 1) % MixerChannel::kSlots; i < ch->count; ++i, slot = (slot + 1) % MixerChannel::kSlots) {
    ChannelBlock& later = ch->blocks[slot];
    std::memset(later.buffer->data(), 0, size_t(later.valueCount) * 2);
  }
}

void SoundMixer::flushChannel(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return;
  std::lock_guard lock(ch->mutex);
  while (ch->count > 0) {
    ChannelBlock& b = ch->blocks[ch->head];
    // Counts the bytes the block would have taken as stereo: a mono value becomes two 16-bit
    // values, so 4 bytes. This keeps submittedValues in the same unit as in mixPass.
    ch->pendingBytes += (b.valueCount - b.taken) * (b.channels == 2 ? 2 : 4);
    b = ChannelBlock{};
    ch->head = uint16_t((ch->head + 1) % MixerChannel::kSlots);
    --ch->count;
  }
  ch->tail = ch->head;
  if (ch->pendingBytes > 0) {
    ch->submittedValues += ch->pendingBytes / 2;  // dropped audio still counts as handed over
    ch->pendingBytes = 0;
  }
  flushVoice(index);
}

// Only clears the claim. Audio still queued goes on playing, and allocateChannel does not hand the
// channel out before it is gone.
void SoundMixer::releaseChannel(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return;
  std::lock_guard lock(ch->mutex);
  ch->allocated = 0;
  setVoiceInUse(index, false);
}

int SoundMixer::submittedValues(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return 0;
  std::lock_guard lock(ch->mutex);
  return ch->submittedValues;
}

int SoundMixer::queuedValues(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return 0;
  std::lock_guard lock(ch->mutex);
  return ch->queuedValues;
}

int SoundMixer::channelSampleRate(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return 0;
  std::lock_guard lock(ch->mutex);
  return ch->sampleRate;
}

// Empties the ring only; bytes already staged still go out with the next pass.
void SoundMixer::dropQueued(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return;
  std::lock_guard lock(ch->mutex);
  ch->head = ch->tail;
  ch->count = 0;
}

bool SoundMixer::isChannelDrained(int index) {
  MixerChannel* ch = channel(index);
  if (!ch) return true;
  {
    std::lock_guard lock(ch->mutex);
    if (ch->count != 0 || ch->pendingBytes != 0) return false;
  }
  // Asked after the lock is dropped. Audio moves from ring to staging to stream, so the stream is
  // checked last.
  return !voiceHasQueued(index);
}

// Pans queued blocks into the staging area as interleaved stereo, as far as the hand-over room
// allows. Called with the channel's mutex held.
void SoundMixer::convertInto(MixerChannel& ch) {
  while (ch.count > 0) {
    ChannelBlock& b = ch.blocks[ch.head];
    const int take = valuesToTake(b, ch.pendingBytes);
    if (take <= 0) break;
    // A linear pan: -1 gives left 1 and right 0, 0 gives 0.5 each, and 1 gives left 0 and right 1.
    // A centred sound therefore plays at half level on both sides.
    const float gL = 1.0f - (b.pan + 1.0f) * 0.5f;
    const float gR = 1.0f - gL;
    const int16_t* src = b.buffer->data() + b.taken;
    int16_t* dst = ch.staging + ch.pendingBytes / 2;
    if (b.channels == 2) {
      for (int i = 0; i + 1 < take; i += 2) {
        dst[i] = int16_t(float(src[i]) * gL);
        dst[i + 1] = int16_t(float(src[i + 1]) * gR);
      }
      ch.pendingBytes += take * 2;
    } else {
      for (int i = 0; i < take; ++i) {
        dst[2 * i] = int16_t(float(src[i]) * gL);
        dst[2 * i + 1] = int16_t(float(src[i]) * gR);
      }
      ch.pendingBytes += take * 4;
    }
    b.taken += take;
    if (b.taken < b.valueCount) break;  // the rest goes with the next hand-over
    // Overwriting the slot lets go of the buffer now rather than when the slot is next used.
    b = ChannelBlock{};
    ch.head = uint16_t((ch.head + 1) % MixerChannel::kSlots);
    --ch.count;
  }
}

int SoundMixer::mixPass(int t, int n, int* attempted) {
  int tried = 0, failed = 0;
  const int count = channelCount_.load();
  for (int c = 0; c < count; ++c) {
    // Splits the channels among the threads: with n = 3, thread 1 serves 1, 4, 7 and so on. wake
    // uses the same modulo, and the two must agree or a wake would reach the wrong thread.
    if (c % n != t) continue;
    MixerChannel& ch = channels_[c];
    std::lock_guard lock(ch.mutex);
    convertInto(ch);
    if (ch.pendingBytes <= 0) continue;
    ++tried;
    if (soundOutputSubmit(c, ch.staging, ch.pendingBytes / 2) > 0) {
      ch.lastHandOver = gameClock.load(std::memory_order_relaxed);
      ch.submittedValues += ch.pendingBytes / 2;
      ch.pendingBytes = 0;
    } else {
      // pendingBytes stays as it is, so the same audio is offered again on the next pass, with
      // newer blocks appended if there is room.
      ++failed;
    }
  }
  if (attempted) *attempted = tried;
  return failed;
}

void SoundMixer::stopMixThreads() {
  // Set before the wake, so a woken thread finds the flag when it tests its loop condition.
  mixStop = 1;
  wake(-1);
}

void SoundMixer::wake(int channel) {
  if (channel < 0) {
    for (std::atomic<uint32_t>& word : wakes_) {
      word.fetch_add(1);
      word.notify_all();
    }
    return;
  }
  const int n = mixThreads_.load();
  if (n <= 0) return;  // no mix thread yet: the first pass of each finds what is there
  std::atomic<uint32_t>& word = wakeWord(channel % n);
  word.fetch_add(1);
  word.notify_all();
}

void SoundMixer::mixLoop(int t, int n) {
  setThreadName("mkmedia_mix");
  mixThreads_ = n;
  std::atomic<uint32_t>& word = wakeWord(t);
  ++activeMixThreads;
  while (!mixStop) {
    // Read before the pass: a wake for anything the pass does not see changes it, so the wait below
    // returns at once.
    const uint32_t seen = word.load();
    int attempted = 0;
    const int failed = mixPass(t, n, &attempted);
    mixPasses_.fetch_add(1, std::memory_order_relaxed);
    // Also true when nothing was attempted, so an idle thread sleeps. After at least one
    // successful hand-over it runs another pass at once, since more queued data may now fit.
    if (failed == attempted && !mixStop) word.wait(seen);
  }
  --activeMixThreads;
  mixExit = 0;
  noteThreadEnd();
}

}  // namespace mk::sound
