#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/event.h"

// A shared-mode audio engine shaped like the Windows one its callers were written for: the default
// render endpoint opens any number of output streams; each stream has its own buffer in the
// endpoint's mix format, padding, get/release buffer, an auto-reset event set whenever the engine
// has consumed from it, and start/stop/reset. The engine sums the started streams in float, clips
// to -1..1 and converts to the device's format.
//
// Back ends: SDL2 (one device, float32 at the device's rate; SDL_AUDIODRIVER=dummy headless, disk
// to capture), null (when SDL has no device: consumes in real time on its own thread), and capture
// (installed by tests: no thread; the test pulls frames and reads back what was summed and what each
// stream wrote).
namespace platform::audio {

// Result values, with the numbers the callers' error handling knows.
using Status = int32_t;
inline constexpr Status kOk = 0;
inline constexpr Status kFalse = 1;
inline constexpr Status kPointer = int32_t(0x80004003u);
inline constexpr Status kInvalidArgument = int32_t(0x80070057u);
inline constexpr Status kNotInitialized = int32_t(0x88890001u);
inline constexpr Status kAlreadyInitialized = int32_t(0x88890002u);
inline constexpr Status kDeviceInvalidated = int32_t(0x88890004u);
inline constexpr Status kNotStopped = int32_t(0x88890005u);
inline constexpr Status kBufferTooLarge = int32_t(0x88890006u);
inline constexpr Status kOutOfOrder = int32_t(0x88890007u);
inline constexpr Status kUnsupportedFormat = int32_t(0x88890008u);
inline constexpr Status kInvalidSize = int32_t(0x88890009u);
inline constexpr Status kBufferOperationPending = int32_t(0x8889000Bu);
inline constexpr Status kEndpointCreateFailed = int32_t(0x8889000Fu);
inline constexpr Status kServiceNotRunning = int32_t(0x88890010u);
inline constexpr Status kEventHandleNotSet = int32_t(0x88890014u);
inline constexpr Status kBufferSizeError = int32_t(0x88890016u);
inline constexpr Status kBufferError = int32_t(0x88890018u);

inline bool failed(Status s) { return s < 0; }
// The conventional name of a failure ("AUDCLNT_E_DEVICE_INVALIDATED", "E_POINTER", ...), "UNKNOWN"
// for other values.
const char* statusName(Status s);

// Format tags of the wave format record.
inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatIeeeFloat = 3;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
enum class SubFormat : uint8_t { kNone, kPcm, kIeeeFloat, kOther };

// The wave format record (the plain header and, with the extensible tag, its extension; the
// sub-format GUID is kept as an enum).
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;  // 22 with the extensible tag, else 0
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  SubFormat subFormat = SubFormat::kNone;

  // True for float samples (IEEE float tag, or extensible with the float sub-format).
  bool isFloat() const;
  bool operator==(const WaveFormat&) const = default;
};

// A consistent record: plain PCM16 / float32 for 1-2 channels, extensible above that.
WaveFormat makeWaveFormat(bool isFloat, int channels, uint32_t rate);

// Flow and role of a default-device notification.
enum Flow : int { kRender = 0, kCapture = 1 };
enum Role : int { kConsole = 0, kMultimedia = 1, kCommunications = 2 };

// Told when the default render endpoint changes; called on the thread that noticed the change,
// with no lock of the engine held. Once unregisterNotificationClient has returned, the client is
// called no more and may go (an unregistration on another thread waits for a call under way; a
// client is not unregistered from inside its own call).
class NotificationClient {
public:
  virtual ~NotificationClient() = default;
  virtual void onDefaultDeviceChanged(Flow flow, Role role, const char* endpointId) = 0;
};
void registerNotificationClient(NotificationClient* client);
void unregisterNotificationClient(NotificationClient* client);

inline constexpr uint32_t kBufferFlagsSilent = 2;

class Engine;
struct StreamState;

// One output stream. Created by Endpoint::createStream; the calls mirror the audio and render
// clients of the shared-mode engine.
class Stream {
public:
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Shared mode, event driven: the format must be the mix format (or the closest match given by
  // isFormatSupported); the buffer holds at least twice the duration or the device period.
  Status initialize(const WaveFormat& format, int64_t bufferDuration100ns);
  Status getBufferSize(uint32_t* frames) const;
  Status getCurrentPadding(uint32_t* frames) const;
  Status setEventHandle(Event* event);
  // The caller writes `frames` frames at *data, then calls releaseBuffer.
  Status getBuffer(uint32_t frames, uint8_t** data);
  Status releaseBuffer(uint32_t frames, uint32_t flags);
  Status start();
  Status stop();
  // Refused with kNotStopped while started; empties the buffer.
  Status reset();

  // Which stream this is in a capture (creation order since the capture was installed).
  int captureIndex() const;

private:
  friend class Endpoint;
  friend class Engine;
  Stream(std::shared_ptr<Engine> engine, std::shared_ptr<StreamState> state);
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<StreamState> state_;
};

// The default render endpoint at the time it was asked for.
class Endpoint {
public:
  const std::string& id() const { return id_; }
  Status getMixFormat(WaveFormat* format) const;
  // kOk for the mix format; kFalse with *closest set to the mix format for anything else.
  Status isFormatSupported(const WaveFormat& format, WaveFormat* closest) const;
  Status getDevicePeriod(int64_t* default100ns, int64_t* minimum100ns) const;
  Status createStream(std::unique_ptr<Stream>* stream) const;

private:
  friend Status getDefaultEndpoint(std::shared_ptr<Endpoint>* endpoint);
  std::shared_ptr<Engine> engine_;
  std::string id_;
};

// Opens the engine on first use (capture when installed, else SDL, else null) and answers its
// endpoint. The engine closes when the last endpoint and stream are gone.
Status getDefaultEndpoint(std::shared_ptr<Endpoint>* endpoint);

// Test hooks: a new default endpoint (the same device under a new id, notifications fired); a lost
// device: every open stream is no longer consumed and its buffer calls (get/release buffer, start,
// reset) answer kDeviceInvalidated from then on; with reportNewDefault the device comes back as a
// new default endpoint and the change is notified, as after a real loss.
void simulateDefaultDeviceChange();
void simulateDeviceLost(bool reportNewDefault = true);

// What the engine hands the device at one summing: the device bytes in the mix format, and how
// many started streams held fewer frames than the device took (an underrun: the device played
// silence in place of the rest).
struct DeviceBlock {
  const uint8_t* bytes = nullptr;
  uint32_t frames = 0;
  const WaveFormat* format = nullptr;
  int starvedStreams = 0;
};

// Where the audio layer's own messages go: the lines of the system's sound libraries while a device
// is looked for (ALSA's complaints without a sound card) and the layer's note when no device opens
// and the engines run on the null back end. `warning` marks a line the player's silence comes from.
// Without a sink the lines go to standard error. Any thread; the sink must not call back here.
using MessageSink = void (*)(bool warning, const char* line);
void setMessageSink(MessageSink sink);

// Test and benchmark hook: called on the device's thread (or the capture's puller) after every
// summing, whatever the back end. Null removes it; once setDeviceTap returns, no summing calls the
// tap it replaced.
using DeviceTap = void (*)(void* context, const DeviceBlock& block);
void setDeviceTap(DeviceTap tap, void* context);

// A capture device for tests. While installed (until the object is destroyed), engines open on it.
class Capture {
public:
  explicit Capture(const WaveFormat& mixFormat, int64_t period100ns = 100000);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const WaveFormat& mixFormat() const { return format_; }
  // Runs the engine for `frames` frames: sums the started streams, sets their events, appends the
  // device bytes to mixed() and what each stream gave to streamBytes(). False without an engine.
  bool pull(uint32_t frames);
  const std::vector<uint8_t>& mixed() const { return mixed_; }
  // Bytes each stream gave, in its own (mix) format, by captureIndex; silence for an underrun is
  // not recorded.
  std::vector<uint8_t> streamBytes(int captureIndex) const;
  int streamCount() const;
  void clear();
  // A device that holds at most `streams` open streams at once (-1: no limit); createStream beyond
  // it fails with kEndpointCreateFailed.
  void setStreamLimit(int streams) { streamLimit_ = streams; }

private:
  friend class Engine;
  WaveFormat format_;
  int64_t period_;
  int streamLimit_ = -1;
  std::vector<uint8_t> mixed_;
  std::vector<std::vector<uint8_t>> streams_;
};

}  // namespace platform::audio
