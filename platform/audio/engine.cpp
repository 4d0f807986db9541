/*
 * Mixes streams in software for one shared output: an installed Capture, SDL's default device, or
 * a null thread that discards the sound in real time. getDefaultEndpoint opens the engine when
 * none is alive; endpoints and streams then keep it alive by shared ownership. Writers pass frames
 * through getBuffer and releaseBuffer into their stream's ring; render, called by SDL's callback,
 * the null thread or Capture::pull, sums the rings and sets the streams' events. The engine's
 * mutex_ is taken before a stream's mutex, so a stream must not call an engine method that takes
 * mutex_ while holding its own.
 */
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <SDL.h>

#include "platform/audio/engine_internal.h"
#include "platform/os/thread.h"

namespace platform::audio {
namespace {

std::mutex gEngineMutex;  // the engine pointer and the installed capture
// Weak, so this pointer does not keep the device open: the engine ends with its last holder.
std::weak_ptr<Engine> gEngine;
Capture* gCapture = nullptr;

// Counts default changes over the life of the process, so endpoint ids never repeat even when the
// engine closes and opens again.
std::atomic<int> gGeneration{0};

std::mutex gClientsMutex;
std::vector<NotificationClient*> gClients;
// Held while the clients are told of a change, so an unregistration waits until that is over.
std::mutex gDispatchMutex;

std::mutex gTapMutex;
DeviceTap gTap = nullptr;
void* gTapContext = nullptr;

// The two sample layouts accumulate and convertOut can handle: 16-bit integer PCM and 32-bit
// float. 24-bit PCM, for one, is refused.
bool isSupportedDeviceFormat(const WaveFormat& f) {
  const bool pcm = f.formatTag == kFormatPcm || (f.formatTag == kFormatExtensible && f.subFormat == SubFormat::kPcm);
  return f.channels >= 1 && f.samplesPerSec > 0 && ((pcm && f.bitsPerSample == 16) || (f.isFloat() && f.bitsPerSample == 32));
}

// Adds `frames` frames of a stream (in the mix format) into the float sum.
void accumulate(float* mix, const uint8_t* src, uint32_t frames, const WaveFormat& f) {
  const size_t values = size_t(frames) * f.channels;
  if (f.isFloat()) {
    for (size_t i = 0; i < values; ++i) {
      float v;
      std::memcpy(&v, src + i * 4, 4);
      mix[i] += v;
    }
  } else {
    for (size_t i = 0; i < values; ++i) {
      int16_t v;
      std::memcpy(&v, src + i * 2, 2);
      // 20000 becomes about 0.61, so two such streams sum to about 1.22. The sum may pass 1 here;
      // convertOut clips it.
      mix[i] += float(v) / 32768.0f;
    }
  }
}

// Clips the sum to -1..1 and writes it in the device format.
void convertOut(const float* mix, uint8_t* out, uint32_t frames, const WaveFormat& f) {
  const size_t values = size_t(frames) * f.channels;
  for (size_t i = 0; i < values; ++i) {
    const float v = std::clamp(mix[i], -1.0f, 1.0f);
    if (f.isFloat()) {
      std::memcpy(out + i * 4, &v, 4);
    } else {
      // 1.0 scales to 32768, one more than an int16_t holds, so the upper clamp gives 32767; -1.0
      // gives -32768, which fits. A single unclipped 16-bit stream comes out with the values it
      // went in with.
      const int16_t s = int16_t(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L));
      std::memcpy(out + i * 2, &s, 2);
    }
  }
}

void notifyDefaultChanged(const std::string& id) {
  std::lock_guard dispatch(gDispatchMutex);
  // The clients are called from a copy, without gClientsMutex, so a callback may register another
  // client. It must not unregister one: that waits for gDispatchMutex, which this thread holds for
  // the whole round.
  std::vector<NotificationClient*> clients;
  {
    std::lock_guard lock(gClientsMutex);
    clients = gClients;
  }
  // As the system does, every role of the render flow hears of the new default.
  for (Role role : {kConsole, kMultimedia, kCommunications}) {
    for (NotificationClient* client : clients) client->onDefaultDeviceChanged(kRender, role, id.c_str());
  }
}

std::atomic<MessageSink> gMessageSink{nullptr};

void emitMessage(bool warning, const char* line) {
  if (const MessageSink sink = gMessageSink.load()) {
    sink(warning, line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

// The sound library's error lines, as its own printer words them ("ALSA lib <file>:<line>:(<function>)
// <text>[: <error>]"), through the layer's messages.
void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
  va_end(args);
  char out[1024];
  // The error may come with either sign, so -2 and 2 give the same system text; zero adds nothing.
  // Both buffers cut an overlong line short.
  std::snprintf(out, sizeof out, "ALSA lib %s:%d:(%s) %s%s%s", file != nullptr ? file : "?", line,
                function != nullptr ? function : "?", text, error != 0 ? ": " : "",
                error != 0 ? std::strerror(error < 0 ? -error : error) : "");
  emitMessage(false, out);
}

// SDL loads the sound library by its name; loaded here first (it stays), it takes the layer's
// printer, which SDL's copy then shares. Nothing when the library is not installed.
void routeSoundLibraryMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(&alsaMessage);
  });
}

void sdlCallback(void* userdata, Uint8* stream, int len) {
  auto* engine = static_cast<Engine*>(userdata);
  // The length comes in bytes: 4096 bytes of stereo float, 8 bytes a frame, are 512 frames.
  engine->render(stream, uint32_t(len) / engine->mixFormat().blockAlign);
}

}  // namespace

// Gives the living engine or opens a new one, all under gEngineMutex, so two callers at once share
// one engine. It does not fail for want of a device, because the null sink takes over.
Status Engine::acquire(std::shared_ptr<Engine>* out) {
  std::unique_lock lock(gEngineMutex);
  std::shared_ptr<Engine> engine = gEngine.lock();
  if (!engine) {
    engine.reset(new Engine);
    // The capture is looked at just when an engine is created; one already open keeps its back
    // end.
    if (gCapture) {
      engine->kind_ = BackendKind::kCapture;
      engine->mixFormat_ = gCapture->format_;
      engine->period100ns_ = gCapture->period_;
      engine->deviceName_ = "capture";
      engine->capture_ = gCapture;
    } else if (!engine->openSdl()) {
      const std::string line = std::string("audio: no sound device could be opened (") + SDL_GetError() +
                               "): the sound plays to no output";
      emitMessage(true, line.c_str());
      engine->startNull();
    }
    gEngine = engine;
  }
  // An engine *out held may end here, and its destructor takes the lock.
  lock.unlock();
  *out = std::move(engine);
  return kOk;
}

std::shared_ptr<Engine> Engine::current() {
  std::lock_guard lock(gEngineMutex);
  return gEngine.lock();
}

Engine::~Engine() {
  {
    // The handle outlives the engine: its shared count goes now, not after the exit's leak report.
    // A newer engine may already stand in it; that one is not expired.
    std::lock_guard lock(gEngineMutex);
    if (gEngine.expired()) gEngine.reset();
  }
  // Both back ends call render on this object from a thread of their own, so each has to be over
  // before the members are destroyed.
  if (kind_ == BackendKind::kSdl) closeSdl();
  if (nullThread_.joinable()) {
    nullStop_ = true;
    nullThread_.join();
  }
}

// Gives, for example, "null#0", then "null#1" after a reported default change.
std::string Engine::endpointId() const { return deviceName_ + "#" + std::to_string(gGeneration.load()); }

void setMessageSink(MessageSink sink) { gMessageSink.store(sink); }

bool Engine::openSdl() {
  // Has to come before SDL starts its audio, since the sound library may already print while
  // devices are probed.
  routeSoundLibraryMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // The device period: about 10.7 ms, so a stream's buffer of two periods leaves the device
  // thread one period to refill it. Half of it cut the play-to-device time by about 10 ms but let
  // the device run dry on a busy machine. A power of two: for other sizes SDL's own buffer is
  // smaller than what it asks the callback for.
  want.samples = 512;
  want.callback = sdlCallback;
  want.userdata = this;
  // The sample format is not among the allowed changes, so the callback is handed float samples
  // whatever the device takes. Rate, channels and period may differ, so they are read back from
  // `have`.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have,
      SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  kind_ = BackendKind::kSdl;
  mixFormat_ = makeWaveFormat(true, have.channels, uint32_t(have.freq));
  // In units of 100 ns: 512 frames at 48000 give 106666.
  period100ns_ = int64_t(have.samples) * 10000000 / have.freq;
  const char* driver = SDL_GetCurrentAudioDriver();
  deviceName_ = std::string("sdl:") + (driver ? driver : "default");
  sdlDevice_ = device;
  // SDL opens a device paused. It is released last, because the callback reads mixFormat_.
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void Engine::closeSdl() {
  // SDL_CloseAudioDevice waits for a running callback, and render takes mutex_. Holding
  // deviceMutex_ here is fine, as render does not take it; holding mutex_ would deadlock.
  std::lock_guard lock(deviceMutex_);
  if (sdlDevice_ == 0) return;
  SDL_CloseAudioDevice(sdlDevice_);
  sdlDevice_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Engine::startNull() {
  kind_ = BackendKind::kNull;
  mixFormat_ = makeWaveFormat(true, 2, 48000);
  period100ns_ = 100000;
  deviceName_ = "null";
  // Started last: the loop reads the format and the period set above.
  nullThread_ = std::thread([this] { nullLoop(); });
}

// Consumes in real time, one period at a time, so streams drain as they would on a device.
void Engine::nullLoop() {
  platform::os::setCurrentThreadName("qel_audio_null");
  const uint32_t rate = mixFormat_.samplesPerSec;
  // Room for a tenth of a second, 4800 frames at 48000, which is also the cap on one render below.
  std::vector<uint8_t> sink(size_t(rate / 10) * mixFormat_.blockAlign);
  auto last = std::chrono::steady_clock::now();
  double owed = 0;
  while (!nullStop_) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(period100ns_ * 100));
    const auto now = std::chrono::steady_clock::now();
    // Counts by elapsed time, not by turns, so late wake-ups do not slow the stream. A sleep that
    // took 10.5 ms owes 504 frames, and a fraction of a frame is carried over.
    owed += std::chrono::duration<double>(now - last).count() * rate;
    last = now;
    const uint32_t frames = uint32_t(std::min(owed, double(rate / 10)));
    // What is left over is limited to one second. After a stall of 3 s at 48000, 144000 frames are
    // owed: 4800 go now, 48000 stay for the next turns and the rest is dropped.
    owed = std::min(owed - frames, double(rate));
    if (frames > 0) render(sink.data(), frames);
  }
}

bool Engine::addStream(const std::shared_ptr<StreamState>& stream) {
  std::lock_guard lock(mutex_);
  // The limit counts the streams open now, and a negative one means no limit.
  if (capture_ && capture_->streamLimit_ >= 0 && int(streams_.size()) >= capture_->streamLimit_) return false;
  if (capture_) {
    // Records are not removed when a stream closes, so an index keeps pointing at its own record:
    // the third stream to open gets 2 even if the first two are gone.
    stream->captureIndex = int(capture_->streams_.size());
    capture_->streams_.emplace_back();
  }
  streams_.push_back(stream);
  // render collects at most one event per stream, so with this room its push_back does not
  // allocate on the device thread.
  toSet_.reserve(streams_.size());
  return true;
}

void Engine::detachCapture(const Capture* capture) {
  // Waits for a render in progress, which may be appending to the capture's records. After this
  // returns the capture may be destroyed.
  std::lock_guard lock(mutex_);
  if (capture_ == capture) capture_ = nullptr;
}

bool Engine::isCapturingTo(const Capture* capture) {
  std::lock_guard lock(mutex_);
  return capture_ == capture;
}

void Engine::removeStream(const StreamState* stream) {
  // render holds this lock until it has set the events, so once this returns neither the stream
  // nor its event is touched again, and the owner may destroy the event.
  std::lock_guard lock(mutex_);
  std::erase_if(streams_, [stream](const std::shared_ptr<StreamState>& s) { return s.get() == stream; });
}

void Engine::render(uint8_t* out, uint32_t frames) {
  std::lock_guard lock(mutex_);
  const WaveFormat& f = mixFormat_;
  mix_.assign(size_t(frames) * f.channels, 0.0f);
  toSet_.clear();
  int starved = 0;
  for (const std::shared_ptr<StreamState>& s : streams_) {
    std::lock_guard streamLock(s->mutex);
    // A stopped or invalidated stream keeps its frames, and its event is not set.
    if (!s->started || s->invalidated) continue;
    // A stream with 40 frames counts as starved when 50 are asked for; what it holds is still
    // played and the rest is silence.
    if (s->padding < frames) ++starved;
    uint32_t done = 0;
    while (done < frames && s->padding > 0) {
      // Stops at the end of the ring, so a wrapped read takes two runs. With 960 frames of buffer,
      // readFrame 900, padding 200 and 100 frames asked for, the runs are 60 and 40, leaving
      // readFrame at 40 and padding at 100.
      const uint32_t run = std::min({frames - done, s->padding, s->bufferFrames - s->readFrame});
      const uint8_t* src = s->ring.data() + size_t(s->readFrame) * f.blockAlign;
      accumulate(mix_.data() + size_t(done) * f.channels, src, run, f);
      if (capture_ && s->captureIndex >= 0) {
        auto& record = capture_->streams_[size_t(s->captureIndex)];
        record.insert(record.end(), src, src + size_t(run) * f.blockAlign);
      }
      s->readFrame = (s->readFrame + run) % s->bufferFrames;
      s->padding -= run;
      done += run;
    }
    // Done even when the stream gave nothing, so a writer that fell behind is still woken.
    if (s->event) toSet_.push_back(s->event);
  }
  convertOut(mix_.data(), out, frames, f);
  {
    // Held during the call, so setDeviceTap returns after a running tap has finished and the old
    // context may then go. The tap must not call setDeviceTap or open or close streams: this
    // thread holds the locks they need.
    std::lock_guard tapLock(gTapMutex);
    if (gTap) gTap(gTapContext, DeviceBlock{out, frames, &f, starved});
  }
  for (Event* e : toSet_) e->set();
}

void Engine::checkDevice() {
  if (kind_ != BackendKind::kSdl) return;
  bool lost;
  {
    std::lock_guard lock(deviceMutex_);
    lost = sdlDevice_ != 0 && SDL_GetAudioDeviceStatus(sdlDevice_) == SDL_AUDIO_STOPPED;
  }
  // Called with deviceMutex_ released, because changeDefault takes it again.
  if (lost) changeDefault(true);
}

// With `lost` false the streams play on and just the id changes. With `lost` true the open streams
// are invalidated for good, and their owners have to create new ones.
void Engine::changeDefault(bool lost, bool notify) {
  if (lost) {
    {
      std::lock_guard lock(mutex_);
      for (const auto& s : streams_) {
        std::lock_guard streamLock(s->mutex);
        s->invalidated = true;
      }
    }
    // mutex_ is released by now: closing the device waits for the callback, which may be waiting
    // for that mutex in render.
    if (kind_ == BackendKind::kSdl) {
      std::lock_guard lock(deviceMutex_);
      // Checked again under the lock: a simulated loss finds the device still running and leaves
      // it open, and a second caller may find it already replaced.
      if (sdlDevice_ != 0 && SDL_GetAudioDeviceStatus(sdlDevice_) == SDL_AUDIO_STOPPED) {
        // Reopen on the default device with the same format, so new streams match the mix format.
        SDL_CloseAudioDevice(sdlDevice_);
        SDL_AudioSpec want{}, have{};
        want.freq = int(mixFormat_.samplesPerSec);
        want.format = AUDIO_F32SYS;
        want.channels = uint8_t(mixFormat_.channels);
        want.samples = uint16_t(period100ns_ * mixFormat_.samplesPerSec / 10000000);
        want.callback = sdlCallback;
        want.userdata = this;
        // No changes are allowed this time, so SDL converts to whatever the new device wants. On
        // failure the id is 0, and checkDevice no longer reports a loss.
        sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sdlDevice_ != 0) SDL_PauseAudioDevice(sdlDevice_, 0);
      }
    }
  }
  if (!notify) return;
  // Raised first, so the id the clients hear is the one a new endpoint gets.
  gGeneration.fetch_add(1);
  notifyDefaultChanged(endpointId());
}

// ---- notification clients and hooks ----

void registerNotificationClient(NotificationClient* client) {
  if (!client) return;
  std::lock_guard lock(gClientsMutex);
  // A client registered twice is told twice; one unregistration removes both entries.
  gClients.push_back(client);
}

void unregisterNotificationClient(NotificationClient* client) {
  std::lock_guard dispatch(gDispatchMutex);
  std::lock_guard lock(gClientsMutex);
  std::erase(gClients, client);
  // The list outlives every client: its storage goes with the last one, not after the exit's leak report.
  if (gClients.empty()) std::vector<NotificationClient*>().swap(gClients);
}

void setDeviceTap(DeviceTap tap, void* context) {
  std::lock_guard lock(gTapMutex);
  gTap = tap;
  gTapContext = context;
}

void simulateDefaultDeviceChange() {
  if (auto engine = Engine::current()) engine->changeDefault(false);
}

void simulateDeviceLost(bool reportNewDefault) {
  if (auto engine = Engine::current()) engine->changeDefault(true, reportNewDefault);
}

// ---- endpoint ----

Status getDefaultEndpoint(std::shared_ptr<Endpoint>* endpoint) {
  if (!endpoint) return kPointer;
  auto result = std::shared_ptr<Endpoint>(new Endpoint);
  const Status status = Engine::acquire(&result->engine_);
  if (failed(status)) return status;
  // A snapshot: the endpoint keeps this id after the default changes, so comparing ids shows that
  // it is out of date.
  result->id_ = result->engine_->endpointId();
  *endpoint = std::move(result);
  return kOk;
}

Status Endpoint::getMixFormat(WaveFormat* format) const {
  if (!format) return kPointer;
  *format = engine_->mixFormat();
  return kOk;
}

Status Endpoint::isFormatSupported(const WaveFormat& format, WaveFormat* closest) const {
  if (format == engine_->mixFormat()) return kOk;
  if (closest) *closest = engine_->mixFormat();
  return kFalse;
}

Status Endpoint::getDevicePeriod(int64_t* default100ns, int64_t* minimum100ns) const {
  if (!default100ns && !minimum100ns) return kPointer;
  if (default100ns) *default100ns = engine_->period100ns();
  if (minimum100ns) *minimum100ns = engine_->period100ns();
  return kOk;
}

Status Endpoint::createStream(std::unique_ptr<Stream>* stream) const {
  if (!stream) return kPointer;
  auto state = std::make_shared<StreamState>();
  // The stream joins the engine's list before it is initialized; render passes over it until
  // start.
  if (!engine_->addStream(state)) return kEndpointCreateFailed;
  stream->reset(new Stream(engine_, std::move(state)));
  return kOk;
}

// ---- stream ----

Stream::Stream(std::shared_ptr<Engine> engine, std::shared_ptr<StreamState> state)
    : engine_(std::move(engine)), state_(std::move(state)) {}

Stream::~Stream() { engine_->removeStream(state_.get()); }

int Stream::captureIndex() const { return state_->captureIndex; }

Status Stream::initialize(const WaveFormat& format, int64_t bufferDuration100ns) {
  std::lock_guard lock(state_->mutex);
  StreamState& s = *state_;
  if (s.initialized) return kAlreadyInitialized;
  // There is no resampling or conversion per stream, so the format must equal the mix format.
  if (!(format == engine_->mixFormat()) || !isSupportedDeviceFormat(format)) return kUnsupportedFormat;
  if (bufferDuration100ns < 0) return kInvalidArgument;
  const int64_t duration = std::max(bufferDuration100ns, engine_->period100ns());
  s.format = format;
  // Rounds the duration up to whole frames, then doubles it. 100000 at 48000 gives 480 and a
  // buffer of 960; SDL's 106666 gives 511.99…, rounded up to 512, and 1024.
  s.bufferFrames = uint32_t(2 * ((duration * format.samplesPerSec + 9999999) / 10000000));
  s.ring.assign(size_t(s.bufferFrames) * format.blockAlign, 0);
  // As large as the ring, so a grant is one contiguous block even where its frames will wrap.
  s.scratch.assign(s.ring.size(), 0);
  s.initialized = true;
  return kOk;
}

Status Stream::getBufferSize(uint32_t* frames) const {
  if (!frames) return kPointer;
  std::lock_guard lock(state_->mutex);
  if (!state_->initialized) return kNotInitialized;
  *frames = state_->bufferFrames;
  return kOk;
}

Status Stream::getCurrentPadding(uint32_t* frames) const {
  if (!frames) return kPointer;
  // Before the stream's lock is taken: on a lost device this invalidates the streams, locking each
  // in turn, this one included.
  engine_->checkDevice();
  std::lock_guard lock(state_->mutex);
  if (!state_->initialized) return kNotInitialized;
  *frames = state_->padding;
  return kOk;
}

Status Stream::setEventHandle(Event* event) {
  if (!event || !event->valid()) return kInvalidArgument;
  std::lock_guard lock(state_->mutex);
  if (!state_->initialized) return kNotInitialized;
  state_->event = event;
  return kOk;
}

Status Stream::getBuffer(uint32_t frames, uint8_t** data) {
  if (!data) return kPointer;
  std::lock_guard lock(state_->mutex);
  StreamState& s = *state_;
  if (!s.initialized) return kNotInitialized;
  if (s.invalidated) return kDeviceInvalidated;
  if (s.lent) return kOutOfOrder;
  // padding never exceeds bufferFrames, so the subtraction cannot wrap. The block still holds
  // earlier data, so the caller fills what it releases or passes the silent flag.
  if (frames > s.bufferFrames - s.padding) return kBufferTooLarge;
  s.lent = true;
  s.lentFrames = frames;
  *data = s.scratch.data();
  return kOk;
}

Status Stream::releaseBuffer(uint32_t frames, uint32_t flags) {
  std::lock_guard lock(state_->mutex);
  StreamState& s = *state_;
  if (!s.initialized) return kNotInitialized;
  if (!s.lent) return kOutOfOrder;
  // The loan ends even when a check below fails; those frames are dropped, and getBuffer has to be
  // called again. Releasing fewer frames than were lent is allowed.
  s.lent = false;
  if (s.invalidated) return kDeviceInvalidated;
  if (frames > s.lentFrames) return kInvalidSize;
  const uint32_t align = s.format.blockAlign;
  // The first free frame: readFrame 900 and padding 100 in a ring of 960 give 40. Render may have
  // consumed frames since getBuffer, which just leaves more room.
  uint32_t write = (s.readFrame + s.padding) % s.bufferFrames;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t run = std::min(frames - done, s.bufferFrames - write);
    uint8_t* dst = s.ring.data() + size_t(write) * align;
    if (flags & kBufferFlagsSilent) {
      std::memset(dst, 0, size_t(run) * align);
    } else {
      std::memcpy(dst, s.scratch.data() + size_t(done) * align, size_t(run) * align);
    }
    done += run;
    write = (write + run) % s.bufferFrames;
  }
  s.padding += frames;
  return kOk;
}

Status Stream::start() {
  std::lock_guard lock(state_->mutex);
  if (!state_->initialized) return kNotInitialized;
  if (state_->invalidated) return kDeviceInvalidated;
  if (state_->started) return kNotStopped;
  if (!state_->event) return kEventHandleNotSet;
  state_->started = true;
  return kOk;
}

Status Stream::stop() {
  std::lock_guard lock(state_->mutex);
  if (!state_->initialized) return kNotInitialized;
  if (!state_->started) return kFalse;
  // The unread frames stay, so a later start goes on where this left off; reset drops them.
  state_->started = false;
  return kOk;
}

Status Stream::reset() {
  std::lock_guard lock(state_->mutex);
  StreamState& s = *state_;
  if (!s.initialized) return kNotInitialized;
  if (s.invalidated) return kDeviceInvalidated;
  if (s.started) return kNotStopped;
  if (s.lent) return kBufferOperationPending;
  if (s.padding == 0) return kFalse;
  s.padding = 0;
  s.readFrame = 0;
  return kOk;
}

// ---- capture ----

Capture::Capture(const WaveFormat& mixFormat, int64_t period100ns) : format_(mixFormat), period_(period100ns) {
  std::lock_guard lock(gEngineMutex);
  // Takes effect for the next engine to be created, so a capture has to exist before the first
  // endpoint is asked for.
  gCapture = this;
}

Capture::~Capture() {
  {
    std::lock_guard lock(gEngineMutex);
    // A later capture may have taken the place; it stays installed.
    if (gCapture == this) gCapture = nullptr;
  }
  // An engine still open on this capture stays open, recording nothing.
  if (std::shared_ptr<Engine> engine = Engine::current()) engine->detachCapture(this);
}

bool Capture::pull(uint32_t frames) {
  std::shared_ptr<Engine> engine = Engine::current();
  if (!engine || !engine->isCapturingTo(this)) return false;
  const size_t at = mixed_.size();
  mixed_.resize(at + size_t(frames) * format_.blockAlign);
  // The pointer is taken after the resize, which may move the bytes. The summing runs on the
  // caller's thread, and successive pulls append.
  engine->render(mixed_.data() + at, frames);
  return true;
}

std::vector<uint8_t> Capture::streamBytes(int captureIndex) const {
  if (captureIndex < 0 || size_t(captureIndex) >= streams_.size()) return {};
  return streams_[size_t(captureIndex)];
}

int Capture::streamCount() const { return int(streams_.size()); }

void Capture::clear() {
  mixed_.clear();
  // The records are emptied, not removed, so the streams' indices stay valid.
  for (auto& s : streams_) s.clear();
}

}  // namespace platform::audio
