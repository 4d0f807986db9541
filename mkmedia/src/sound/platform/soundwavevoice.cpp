/*
 * Turns stereo samples into the endpoint's mix format and feeds them to one device stream.
 * submit() resamples if the rates differ, converts, and queues the result as one slot of the ring;
 * fillDevice() works out how much room the device has and drains slots into it through readRing().
 * The stream's mutex guards the ring, while the stream and endpoint pointers rely on callers
 * holding the output's streams lock. After a default change the notification client's flag holds
 * back fills until the stream is reopened or proves to sit on the new endpoint.
 */
#include "mkmedia/src/sound/platform/soundwavevoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/src/sound/platform/outputstate.h"

namespace mk::sound {

namespace audio = platform::audio;

namespace {

// Matches the buffer that holds the recorded id, terminator included, so both sides of the
// comparison in isDefaultDevice() are cut to 127 characters.
constexpr int kNewDefaultIdBytes = 128;

#define MK_STEP_FAILED(code)                                 \
  do {                                                       \
    debug::print("<%s><%d> error\n", __FILE_NAME__, __LINE__); \
    return code;                                             \
  } while (0)

void formatNotSupported(int line) { debug::print("<%s><%d> format not supported\n", __FILE_NAME__, line); }

// The endpoint's sample type: 1 integer, 2 float, 0 not supported.
int sampleType(const audio::WaveFormat& f) {
  switch (f.formatTag) {
    case audio::kFormatPcm: return 1;
    case audio::kFormatIeeeFloat: return 2;
    case audio::kFormatExtensible:
      return f.subFormat == audio::SubFormat::kPcm ? 1 : f.subFormat == audio::SubFormat::kIeeeFloat ? 2 : 0;
    default: return 0;
  }
}

// Value of output channel k of a frame (L, R) for an endpoint of c channels, before scaling.
inline int channelValue(int k, int c, int left, int right) {
  // Mono takes the mean, as does the third channel of three; other layouts alternate left and
  // right. With left 100 and right 50, one channel gives 75, three give 100, 50, 75, and four give
  // 100, 50, 100, 50.
  switch (c) {
    case 1: return (left + right) >> 1;
    case 3: return k == 2 ? int16_t((left + right) >> 1) : (k == 0 ? left : right);
    default: return (k & 1) ? right : left;
  }
}

void putInteger(uint8_t* out, int value, int bits) {
  switch (bits) {
    case 8: out[0] = uint8_t((value >> 8) + 128); break;  // unsigned 8-bit
    case 16: {
      const int16_t v = int16_t(value);
      std::memcpy(out, &v, 2);
      break;
    }
    case 24: {
      // The 16 bits move to the top of the 24 and the lowest byte is zero: 0x1234 becomes the
      // bytes 00 34 12.
      const int32_t v = value * 256;
      out[0] = uint8_t(v);
      out[1] = uint8_t(v >> 8);
      out[2] = uint8_t(v >> 16);
      break;
    }
    case 32: {
      const int32_t v = value * 65536;
      std::memcpy(out, &v, 4);
      break;
    }
  }
}

// p is a time in milliseconds and msIn the length of one input frame. Two neighbouring frames are
// blended with a cosine weight between 0 and 1; at the end both are the last frame, so nothing
// past the input is read. From 24000 to 48000 Hz, the second output frame has p about 0.0208: i is
// 0, d 41, frac 0.020, t 0.48 and w about 0.469, so neighbours 0 and 1000 give 468.
float cosineSample(float p, const int16_t* src, int frames, float msIn, int channel) {
  const int i = std::min(int(p / msIn), frames - 1);
  const int j = std::min(i + 1, frames - 1);
  const int64_t d = int64_t(msIn * 1000.0f);
  const float frac = d == 0 ? 0.0f : float(uint64_t(uint32_t(int64_t(p * 1000.0f))) % uint64_t(d)) / 1000.0f;
  const float t = frac / msIn;
  const float w = float(std::cos(double(t) * M_PI + M_PI) * 0.5 + 0.5);
  const int a = src[2 * i + channel], b = src[2 * j + channel];
  return float(int(w * float(b - a) + float(a)));
}

const char* getBufferFailureName(audio::Status s) {
  switch (s) {
    case audio::kPointer:
    case audio::kDeviceInvalidated:
    case audio::kBufferTooLarge:
    case audio::kOutOfOrder:
    case audio::kBufferOperationPending:
    case audio::kServiceNotRunning:
    case audio::kBufferSizeError:
    case audio::kBufferError: return audio::statusName(s);
    default: return "UNKNOWN";
  }
}

}  // namespace

void CMMNotificationClient::onDefaultDeviceChanged(audio::Flow flow, audio::Role role, const char* id) {
  if (flow != audio::kRender || role != audio::kConsole) return;
  changed = true;
  output::setNewDefault(id ? id : "");
}

int cosineResample(const int16_t* src, int valueCount, int srcRate, int dstRate, int16_t* out, int outCapacity) {
  if (srcRate <= 0 || dstRate <= 0) return 0;
  const float msIn = 1000.0f / float(srcRate);
  const float msOut = 1000.0f / float(dstRate);
  const int frames = valueCount / 2;
  // 256 frames at 24000 Hz become 512 frames at 48000 Hz, so 512 values in give 1024 out. If the
  // result exceeds outCapacity nothing is written, and submit() queues the samples unconverted in
  // rate.
  const int n = int(float(frames) * msIn / msOut);
  if (n * 2 > outCapacity || n <= 0 || frames <= 0) return 0;
  float p = 0.0f;
  for (int k = 0; k < n; ++k) {
    out[2 * k] = int16_t(cosineSample(p, src, frames, msIn, 0));
    out[2 * k + 1] = int16_t(cosineSample(p, src, frames, msIn, 1));
    p += msOut;
  }
  return 2 * n;
}

int convertForEndpoint(const int16_t* src, int n, const audio::WaveFormat& f, uint8_t* out) {
  const int type = sampleType(f);
  const int c = f.channels;
  const int frames = n / 2;
  if (type == 0 || c <= 0) return -1;
  if (type == 2) {
    if (f.bitsPerSample != 32) return -1;
    const float scale = 1.0f / 32767.0f;
    float* o = reinterpret_cast<float*>(out);
    for (int i = 0; i < frames; ++i) {
      const int left = src[2 * i], right = src[2 * i + 1];
      for (int k = 0; k < c; ++k) {
        const int v = channelValue(k, c, left, right);
        // 32767 maps to 1.0 in both forms, but dividing and multiplying by the reciprocal can
        // differ in the last bit, so merging them may change the output.
        const float value = c <= 4 ? float(v) / 32767.0f : float(v) * scale;
        std::memcpy(o + size_t(i) * c + k, &value, 4);
      }
    }
    return frames * c * 4;
  }
  const int bits = f.bitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  const int width = bits / 8;
  for (int i = 0; i < frames; ++i) {
    const int left = src[2 * i], right = src[2 * i + 1];
    for (int k = 0; k < c; ++k) {
      putInteger(out + (size_t(i) * c + k) * width, channelValue(k, c, left, right), bits);
    }
  }
  return frames * c * width;
}

void printWaveFormat(const audio::WaveFormat& f, int number) {
  debug::print("** format info begin %d\n", number);
  debug::print("***** wFormatTag %d\n", f.formatTag);
  debug::print("***** nChannels %d\n", f.channels);
  debug::print("***** nSamplesPerSec %d\n", int(f.samplesPerSec));
  debug::print("***** nAvgBytesPerSec %d\n", int(f.avgBytesPerSec));
  debug::print("***** nBlockAlign %d\n", f.blockAlign);
  debug::print("***** wBitsPerSample %d\n", f.bitsPerSample);
  debug::print("***** cbSize %d\n", f.cbSize);
  if (f.formatTag == audio::kFormatExtensible) {
    debug::print(f.subFormat == audio::SubFormat::kPcm         ? "*****ex SubFormat KSDATAFORMAT_SUBTYPE_PCM\n"
                 : f.subFormat == audio::SubFormat::kIeeeFloat ? "*****ex SubFormat KSDATAFORMAT_SUBTYPE_IEEE_FLOAT\n"
                                                               : "*****ex SubFormat unknown\n");
  }
  debug::print("** format info end %d\n", number);
}

// Gets the client, endpoint, stream and slot buffers only where they are not there yet, in the
// order later steps need them. active is set last, so waitSet() and fillDevice() pass over a
// stream that is not fully set up.
int SoundWaveVoice::open(int voiceIndex) {
  if (active) return 1;
  index = voiceIndex;
  if (!client) {
    ownedClient_ = std::make_unique<CMMNotificationClient>(voiceIndex);
    client = ownedClient_.get();
    audio::registerNotificationClient(client);
  }
  if (!endpoint && audio::failed(audio::getDefaultEndpoint(&endpoint))) MK_STEP_FAILED(-2);
  if (!stream && audio::failed(endpoint->createStream(&stream))) MK_STEP_FAILED(-3);
  if (audio::failed(endpoint->getMixFormat(&mixFormat))) MK_STEP_FAILED(-10);
  hasFormat = true;
  audio::WaveFormat closest;
  const audio::Status support = endpoint->isFormatSupported(mixFormat, &closest);
  if (support == audio::kFalse) {
    mixFormat = closest;
  } else if (support != audio::kOk) {
    MK_STEP_FAILED(-4);
  }
  printWaveFormat(mixFormat, voiceIndex);
  // Room for one second of stereo at the device rate plus a margin: 96032 values at 48000 Hz.
  // submit() passes this size as the limit of a resampled hand-over.
  resampleBuffer.assign(size_t(2 * mixFormat.samplesPerSec + 32), 0);
  slotCapacity = int(mixFormat.avgBytesPerSec);
  for (Slot& slot : slots) {
    if (!slot.data) slot.data = static_cast<uint8_t*>(SoundMemoryAllocator::allocMem(slotCapacity, __FILE_NAME__, __LINE__));
  }
  int64_t period = 0;
  if (audio::failed(endpoint->getDevicePeriod(&period, nullptr))) MK_STEP_FAILED(-5);
  if (audio::failed(stream->initialize(mixFormat, period))) MK_STEP_FAILED(-6);
  audio::Event* event = output::eventFor(voiceIndex);
  if (!event) MK_STEP_FAILED(-7);
  if (audio::failed(stream->setEventHandle(event))) MK_STEP_FAILED(-8);

  // Start with a buffer of silence.
  uint32_t frames = 0;
  uint8_t* data = nullptr;
  if (!audio::failed(stream->getBufferSize(&frames)) && !audio::failed(stream->getBuffer(frames, &data))) {
    std::memset(data, 0, size_t(frames) * mixFormat.blockAlign);
    stream->releaseBuffer(frames, 0);
  }
  stream->start();
  active = 1;
  return 1;
}

// Also cleans up after an open() that stopped halfway, so stream and client are tested first.
// paused, inUse, sourceRate and gaps are left as they are, which lets a holding channel carry on
// after a reopen, though the queued data is lost.
int SoundWaveVoice::close() {
  if (stream) stream->stop();
  active = 0;
  stream.reset();
  endpoint.reset();
  if (client) {
    audio::unregisterNotificationClient(client);
    client = nullptr;
    ownedClient_.reset();
  }
  // isVoiceBusy() and isVoiceUnavailable() read the count without the streams lock, so this mutex
  // is what keeps them apart from the reset.
  std::lock_guard lock(mutex);
  for (Slot& slot : slots) {
    SoundMemoryAllocator::freeMem(slot.data);
    slot = Slot{};
  }
  head = tail = count = 0;
  hasFormat = false;
  std::vector<int16_t>().swap(resampleBuffer);  // made again by the next open, for its device's rate
  return 1;
}

bool SoundWaveVoice::isDefaultDevice() {
  if (!endpoint) return false;
  const bool same = endpoint->id().substr(0, kNewDefaultIdBytes - 1) == output::newDefault();
  // On a mismatch the flag stays set, and fills give nothing until a reopen replaces the client
  // with a fresh one.
  if (client && client->changed) client->changed = !same;
  return same;
}

int SoundWaveVoice::submit(const int16_t* samples, int valueCount) {
  if (output::suspended() || paused) return 0;
  std::lock_guard lock(mutex);
  // At most 7 of the 8 slots are filled, so head and tail are equal just when the ring is empty.
  if (count >= kSlots - 1) return 0;
  // From here on, data that cannot be played is dropped but reported as taken; 0 would mean a
  // refusal that may succeed later.
  if (!hasFormat) return 1;
  if (mixFormat.bitsPerSample == 0) {
    formatNotSupported(__LINE__);
    return 1;
  }
  const int rate = int(mixFormat.samplesPerSec);
  // Caps a hand-over at half a second of stereo: 48000 values, or 24000 frames, at 48000 Hz. What
  // lies beyond is not queued.
  int n = std::min(valueCount, rate);
  const int16_t* src = samples;
  if (rate != sourceRate) {
    const int made = cosineResample(samples, n, sourceRate, rate, resampleBuffer.data(), int(resampleBuffer.size()));
    if (made > 0) {
      src = resampleBuffer.data();
      n = made;
    }
  }
  Slot& slot = slots[tail];
  const int needed = mixFormat.channels * (n / 2) * (mixFormat.bitsPerSample / 8);
  // convertForEndpoint() does not know the room in its output, so the size is checked first. 960
  // values for two 32-bit channels need 2 * 480 * 4 = 3840 bytes.
  if (!slot.data || needed > slotCapacity) return 1;
  if (convertForEndpoint(src, n, mixFormat, slot.data) < 0) {
    formatNotSupported(__LINE__);
    return 1;
  }
  slot.size = needed;
  slot.readPosition = 0;
  tail = uint16_t((tail + 1) % kSlots);
  ++count;
  return 1;
}

int SoundWaveVoice::readRing(uint8_t* dest, int want) {
  int freed = 0;
  const int done = readRingLocked(dest, want, freed);
  // A freed slot is room for a hand-over the stream may have refused.
  if (freed > 0) output::notifyDemand(index);
  return done;
}

int SoundWaveVoice::readRingLocked(uint8_t* dest, int want, int& freed) {
  std::lock_guard lock(mutex);
  // Leaving here or on the next line skips the gap count below: a pause or a device change is not
  // a gap, and the queued data stays in place.
  if (paused) return 0;
  if (client && client->changed && !isDefaultDevice()) return 0;
  int done = 0;
  // One fill can span slots. With want 3840 and 1000 bytes left in the head slot, the first round
  // copies 1000 and frees that slot; the second takes 2840 from the next one and keeps its place
  // in readPosition.
  while (done < want && count > 0) {
    Slot& slot = slots[head];
    const int left = slot.size - slot.readPosition;
    const int take = std::min(left, want - done);
    std::memcpy(dest + done, slot.data + slot.readPosition, size_t(take));
    done += take;
    if (take == left) {
      slot.readPosition = slot.size = 0;
      head = uint16_t((head + 1) % kSlots);
      --count;
      ++freed;
    } else {
      slot.readPosition += take;
    }
  }
  if (want <= 0) return 0;
  if (done < want) {
    // covered drops after the first short fill, so a long silence counts once. For a held stream,
    // fills that go whole, short, empty, whole, short add 2 to gaps.
    if (inUse && covered) ++gaps;
    covered = false;
  } else {
    covered = inUse != 0;
  }
  return done;
}

bool SoundWaveVoice::hasQueued() {
  std::lock_guard lock(mutex);
  return count > 0;
}

void SoundWaveVoice::emptyRing() {
  std::lock_guard lock(mutex);
  for (Slot& slot : slots) slot.size = slot.readPosition = 0;
  head = tail = count = 0;
}

void SoundWaveVoice::fillDevice() {
  if (!active || !stream) return;
  if (client && client->changed && !isDefaultDevice()) return;
  uint32_t size = 0, padding = 0;
  if (audio::failed(stream->getBufferSize(&size))) {
    debug::print("GetBufferSize failed\n");
    return;
  }
  if (audio::failed(stream->getCurrentPadding(&padding))) {
    debug::print("GetCurrentPadding failed\n");
    return;
  }
  // Both values are unsigned, so a larger padding would wrap the subtraction below to a huge frame
  // count.
  if (padding > size) return;
  const uint32_t frames = size - padding;
  uint8_t* data = nullptr;
  const audio::Status status = stream->getBuffer(frames, &data);
  if (audio::failed(status)) {
    debug::print("GetBuffer failed %d(0x%08x) framecount = %d\n", int(status), unsigned(status), int(frames));
    debug::print("%s\n", getBufferFailureName(status));
    return;
  }
  const int want = int(frames) * mixFormat.blockAlign;
  const int got = readRing(data, want);
  // releaseBuffer() hands over all the frames obtained, so bytes the ring could not cover are
  // cleared first; with nothing copied, the silent flag stands in for writing.
  if (got >= 1) {
    if (got < want) std::memset(data + got, 0, size_t(want - got));
    stream->releaseBuffer(frames, 0);
  } else {
    stream->releaseBuffer(frames, audio::kBufferFlagsSilent);
  }
}

}  // namespace mk::sound

#undef MK_STEP_FAILED
