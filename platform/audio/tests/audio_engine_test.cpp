/*
 * Drives the audio layer through its public calls. Most tests install a Capture first, so the
 * engine opens on it and the test itself decides when frames are consumed, by calling pull; the
 * results are then exact. The device tests install none and run against SDL drivers picked by
 * environment variables, where another thread consumes and the test has to wait. The engine lives
 * as long as an endpoint or stream holds it, so each test's capture or driver setting must come
 * before its first OpenStream.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/audio/audio.h"
#include "platform/tests/test_support.h"

namespace {

namespace audio = platform::audio;

// An open, initialised stream on the current default endpoint, with its own event. The event is
// declared first so it outlives the stream: the mixing thread sets it until the stream is gone.
struct OpenStream {
  audio::Event event;
  std::shared_ptr<audio::Endpoint> endpoint;
  std::unique_ptr<audio::Stream> stream;
  audio::WaveFormat format;

  // Uses EXPECT because the fatal ASSERT macros return from the function, which a constructor does
  // not allow.
  OpenStream() {
    EXPECT_EQ(audio::getDefaultEndpoint(&endpoint), audio::kOk);
    EXPECT_EQ(endpoint->getMixFormat(&format), audio::kOk);
    EXPECT_EQ(endpoint->createStream(&stream), audio::kOk);
    int64_t period = 0;
    EXPECT_EQ(endpoint->getDevicePeriod(&period, nullptr), audio::kOk);
    // One period is asked for; the stream makes its buffer two periods long.
    EXPECT_EQ(stream->initialize(format, period), audio::kOk);
    EXPECT_EQ(stream->setEventHandle(&event), audio::kOk);
  }

  // Writes `frames` frames whose every value is `value` (a float, or a 16-bit sample for PCM).
  void write(uint32_t frames, double value) {
    uint8_t* data = nullptr;
    ASSERT_EQ(stream->getBuffer(frames, &data), audio::kOk);
    for (size_t i = 0; i < size_t(frames) * format.channels; ++i) {
      if (format.isFloat()) {
        const float v = float(value);
        std::memcpy(data + i * 4, &v, 4);
      } else {
        const int16_t v = int16_t(value);
        std::memcpy(data + i * 2, &v, 2);
      }
    }
    ASSERT_EQ(stream->releaseBuffer(frames, 0), audio::kOk);
  }

  uint32_t padding() const {
    uint32_t frames = 0;
    EXPECT_EQ(stream->getCurrentPadding(&frames), audio::kOk);
    return frames;
  }
};

// `index` counts single values, not frames: frame n of channel c is at n * channels + c.
double valueAt(const std::vector<uint8_t>& bytes, const audio::WaveFormat& f, size_t index) {
  if (f.isFloat()) {
    float v;
    std::memcpy(&v, bytes.data() + index * 4, 4);
    return v;
  }
  int16_t v;
  std::memcpy(&v, bytes.data() + index * 2, 2);
  return v;
}

struct SumCase {
  bool isFloat;
  int channels;
  uint32_t rate;
  double a, b;     // the two streams' values
  double expected;  // the device value
};

class AudioSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(AudioSum, StartedStreamsAreSummedAndClipped) {
  const SumCase& c = GetParam();
  // Declared before the streams, so the engine they open takes this format, and destroyed after
  // them.
  audio::Capture capture(audio::makeWaveFormat(c.isFloat, c.channels, c.rate));
  OpenStream first, second, idle;
  first.write(100, c.a);
  second.write(60, c.b);  // runs dry after 60 frames: the rest of the pull is the first stream alone
  idle.write(100, c.a);   // never started: heard nowhere
  ASSERT_EQ(first.stream->start(), audio::kOk);
  ASSERT_EQ(second.stream->start(), audio::kOk);
  ASSERT_TRUE(capture.pull(100));

  const audio::WaveFormat& f = capture.mixFormat();
  ASSERT_EQ(capture.mixed().size(), 100u * f.blockAlign);
  for (int ch = 0; ch < c.channels; ++ch) {
    EXPECT_NEAR(valueAt(capture.mixed(), f, size_t(ch)), c.expected, 1e-6) << "channel " << ch;
    // Frame 99 lies past the second stream's 60 frames, so the first stream is heard alone.
    EXPECT_NEAR(valueAt(capture.mixed(), f, size_t(99 * c.channels + ch)), c.a, 1e-6) << "channel " << ch;
  }
  // A record holds what the stream itself gave, without the silence that filled up the sum.
  EXPECT_EQ(capture.streamBytes(first.stream->captureIndex()).size(), 100u * f.blockAlign);
  EXPECT_EQ(capture.streamBytes(second.stream->captureIndex()).size(), 60u * f.blockAlign);
  EXPECT_TRUE(capture.streamBytes(idle.stream->captureIndex()).empty());
  EXPECT_EQ(idle.padding(), 100u);
}

// The cases cover clipping at both ends, sums within range, and formats with more than two
// channels. For 16 bits 20000 + 20000 stops at 32767 and -20000 - 20000 at -32768; for float the
// ends are 1.0 and -1.0.
INSTANTIATE_TEST_SUITE_P(Formats, AudioSum,
                         ::testing::Values(SumCase{false, 2, 44100, 20000, 20000, 32767},
                                           SumCase{false, 1, 48000, -20000, -20000, -32768},
                                           SumCase{false, 6, 48000, -20000, 5000, -15000},
                                           SumCase{true, 2, 48000, 0.75, 0.5, 1.0},
                                           SumCase{true, 3, 44100, -0.25, 0.125, -0.125},
                                           SumCase{true, 4, 48000, -0.75, -0.75, -1.0}));

TEST(AudioStream, BufferCallsFollowTheSharedModeRules) {
  audio::Capture capture(audio::makeWaveFormat(false, 2, 48000));
  OpenStream s;
  uint32_t size = 0;
  ASSERT_EQ(s.stream->getBufferSize(&size), audio::kOk);
  EXPECT_EQ(size, 960u);  // twice the 10 ms period
  EXPECT_EQ(s.stream->initialize(s.format, 0), audio::kAlreadyInitialized);

  uint8_t* data = nullptr;
  EXPECT_EQ(s.stream->getBuffer(size + 1, &data), audio::kBufferTooLarge);
  ASSERT_EQ(s.stream->getBuffer(10, &data), audio::kOk);
  // One loan at a time: the 10 frames above are still out.
  EXPECT_EQ(s.stream->getBuffer(10, &data), audio::kOutOfOrder);
  EXPECT_EQ(s.stream->releaseBuffer(10, audio::kBufferFlagsSilent), audio::kOk);
  // The release before this one ended the loan, so there is nothing to give back.
  EXPECT_EQ(s.stream->releaseBuffer(10, 0), audio::kOutOfOrder);
  s.write(500, 1000);
  EXPECT_EQ(s.padding(), 510u);
  // 510 of 960 frames are held, which leaves 450; this asks for 451.
  EXPECT_EQ(s.stream->getBuffer(size - 509, &data), audio::kBufferTooLarge);

  // A stopped stream is not consumed and its event stays clear.
  ASSERT_TRUE(capture.pull(100));
  EXPECT_EQ(s.padding(), 510u);
  audio::Event* events[] = {&s.event};
  EXPECT_EQ(audio::waitForAny(events, 1, 0), -1);

  ASSERT_EQ(s.stream->start(), audio::kOk);
  EXPECT_EQ(s.stream->start(), audio::kNotStopped);
  ASSERT_TRUE(capture.pull(100));
  EXPECT_EQ(s.padding(), 410u);
  EXPECT_EQ(audio::waitForAny(events, 1, 0), 0);
  EXPECT_EQ(audio::waitForAny(events, 1, 0), -1);  // auto reset
  // The silent frames came first, then the written ones.
  const auto written = capture.streamBytes(s.stream->captureIndex());
  // Ten silent stereo frames are values 0 to 19, so value 20 is the first one written by hand.
  EXPECT_EQ(valueAt(written, s.format, 19), 0);
  EXPECT_EQ(valueAt(written, s.format, 20), 1000);

  // The frames can be dropped only after stop.
  EXPECT_EQ(s.stream->reset(), audio::kNotStopped);
  EXPECT_EQ(s.stream->stop(), audio::kOk);
  EXPECT_EQ(s.stream->stop(), audio::kFalse);
  EXPECT_EQ(s.stream->reset(), audio::kOk);
  EXPECT_EQ(s.padding(), 0u);
}

TEST(AudioStream, StartNeedsAnEventAndOnlyTheMixFormatIsTaken) {
  audio::Capture capture(audio::makeWaveFormat(true, 2, 44100));
  std::shared_ptr<audio::Endpoint> endpoint;
  ASSERT_EQ(audio::getDefaultEndpoint(&endpoint), audio::kOk);
  audio::WaveFormat closest;
  EXPECT_EQ(endpoint->isFormatSupported(capture.mixFormat(), &closest), audio::kOk);
  EXPECT_EQ(endpoint->isFormatSupported(audio::makeWaveFormat(false, 2, 44100), &closest), audio::kFalse);
  // The mismatch above filled this in with the one format the endpoint takes.
  EXPECT_EQ(closest, capture.mixFormat());

  std::unique_ptr<audio::Stream> stream;
  ASSERT_EQ(endpoint->createStream(&stream), audio::kOk);
  EXPECT_EQ(stream->start(), audio::kNotInitialized);
  // A refused format leaves the stream uninitialized, so the next call can still succeed.
  EXPECT_EQ(stream->initialize(audio::makeWaveFormat(false, 2, 44100), 0), audio::kUnsupportedFormat);
  // A duration of 0 is raised to the device period.
  ASSERT_EQ(stream->initialize(closest, 0), audio::kOk);
  EXPECT_EQ(stream->start(), audio::kEventHandleNotSet);

  // The stream above already counts against the limit, though it was opened before the limit was
  // set. Closing it makes room again.
  capture.setStreamLimit(1);
  std::unique_ptr<audio::Stream> another;
  EXPECT_EQ(endpoint->createStream(&another), audio::kEndpointCreateFailed);
  stream.reset();
  EXPECT_EQ(endpoint->createStream(&another), audio::kOk);
}

struct RecordingClient : audio::NotificationClient {
  std::vector<std::string> calls;
  void onDefaultDeviceChanged(audio::Flow flow, audio::Role role, const char* id) override {
    // Gives lines such as "0/2 capture#1": flow, role, id.
    calls.push_back(std::to_string(flow) + "/" + std::to_string(role) + " " + id);
  }
};

TEST(AudioNotifications, DefaultChangeAndLostDeviceAreReported) {
  audio::Capture capture(audio::makeWaveFormat(false, 2, 48000));
  RecordingClient client;
  audio::registerNotificationClient(&client);
  // Also keeps an engine open; without one the simulated changes below would do nothing.
  OpenStream s;
  EXPECT_EQ(s.endpoint->id().rfind("capture#", 0), 0u);

  audio::simulateDefaultDeviceChange();
  std::shared_ptr<audio::Endpoint> now;
  ASSERT_EQ(audio::getDefaultEndpoint(&now), audio::kOk);
  // The old endpoint keeps the id it was created with.
  EXPECT_NE(now->id(), s.endpoint->id());
  ASSERT_EQ(client.calls.size(), 3u);  // console, multimedia and communications roles
  EXPECT_EQ(client.calls[0], "0/0 " + now->id());
  s.write(10, 1);  // a stream on the old default keeps working

  audio::simulateDeviceLost();
  ASSERT_EQ(audio::getDefaultEndpoint(&now), audio::kOk);
  // The communications role is told last, so its call ends the list.
  EXPECT_EQ(client.calls.back(), "0/2 " + now->id());
  uint8_t* data = nullptr;
  EXPECT_EQ(s.stream->getBuffer(1, &data), audio::kDeviceInvalidated);
  EXPECT_EQ(s.stream->start(), audio::kDeviceInvalidated);
  // The padding can still be asked for after the loss, unlike the buffer calls.
  EXPECT_EQ(s.padding(), 10u);  // what it held is never consumed
  const size_t heard = client.calls.size();
  audio::simulateDeviceLost(false);  // lost with no new default: nobody is told
  EXPECT_EQ(client.calls.size(), heard);
  EXPECT_STREQ(audio::statusName(audio::kDeviceInvalidated), "AUDCLNT_E_DEVICE_INVALIDATED");
  EXPECT_STREQ(audio::statusName(0x12345), "UNKNOWN");
  // The client is about to go out of scope, and the layer holds a plain pointer to it.
  audio::unregisterNotificationClient(&client);
}

// A client unregistered on another thread while it is being told of a change is called no more once
// the unregistration has returned: its owner may then destroy it.
struct SlowClient : audio::NotificationClient {
  std::atomic<bool> entered{false}, gone{false};
  std::atomic<int> lateCalls{0};
  void onDefaultDeviceChanged(audio::Flow, audio::Role, const char*) override {
    // `gone` is set after the unregistration has returned, so a call that sees it came too late.
    if (gone) ++lateCalls;
    entered = true;
    // Stretches the three calls to about 15 ms, so the unregistration falls in the middle of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST(AudioNotifications, NoCallReachesAClientAfterItsUnregistrationReturned) {
  audio::Capture capture(audio::makeWaveFormat(false, 2, 48000));
  OpenStream s;
  SlowClient client;
  audio::registerNotificationClient(&client);
  std::thread notifier([] { audio::simulateDefaultDeviceChange(); });  // three calls, one per role
  while (!client.entered) std::this_thread::yield();
  // Blocks until the round of calls is over; only then may `gone` be set.
  audio::unregisterNotificationClient(&client);
  client.gone = true;
  notifier.join();
  EXPECT_EQ(client.lateCalls.load(), 0);
}

TEST(AudioEvents, WaitForAnyGivesTheLowestSetEvent) {
  audio::Event a, b, c;
  audio::Event* events[] = {&a, &b, &c};
  EXPECT_EQ(audio::waitForAny(events, 3, 0), -1);
  // Set in the opposite order to the expected one, which shows that the index decides and not the
  // time. Each wait clears the event it returns, so the second one gets `c`.
  c.set();
  b.set();
  EXPECT_EQ(audio::waitForAny(events, 3, 0), 1);
  EXPECT_EQ(audio::waitForAny(events, 3, 0), 2);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a.set();
  });
  // A negative timeout waits without end, here until the other thread sets the event.
  EXPECT_EQ(audio::waitForAny(events, 3, -1), 0);
  setter.join();
  // An empty list is an error, not a timeout, which would be -1.
  EXPECT_EQ(audio::waitForAny(events, 0, 0), -2);
}

// Waits (at most 5 s) until the device has consumed the stream's frames.
bool drains(OpenStream& s) {
  audio::Event* events[] = {&s.event};
  // 500 turns of at most 10 ms each. The timeout keeps the loop going even if no event comes.
  for (int i = 0; i < 500 && s.padding() > 0; ++i) audio::waitForAny(events, 1, 10);
  return s.padding() == 0;
}

// What a device tap was handed: the device bytes in order, and the starved streams per summing.
struct TapRecord {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  std::vector<int> starved;
  float peak = 0.0f;

  static void tap(void* context, const audio::DeviceBlock& block) {
    auto* self = static_cast<TapRecord*>(context);
    std::lock_guard lock(self->mutex);
    const size_t n = size_t(block.frames) * block.format->blockAlign;
    self->bytes.insert(self->bytes.end(), block.bytes, block.bytes + n);
    self->starved.push_back(block.starvedStreams);
    // The peak is kept for float blocks; with 16-bit ones it stays 0.
    for (size_t i = 0; block.format->isFloat() && i + 4 <= n; i += 4) {
      float v;
      std::memcpy(&v, block.bytes + i, 4);
      self->peak = std::max(self->peak, std::fabs(v));
    }
  }
};

TEST(AudioDeviceTap, SeesWhatTheDeviceIsHandedUntilRemoved) {
  audio::Capture capture(audio::makeWaveFormat(false, 2, 48000));
  TapRecord record;
  audio::setDeviceTap(&TapRecord::tap, &record);
  OpenStream full, short_;
  full.write(100, 1000);
  short_.write(40, 2000);
  ASSERT_EQ(full.stream->start(), audio::kOk);
  ASSERT_EQ(short_.stream->start(), audio::kOk);
  ASSERT_TRUE(capture.pull(50));  // the short stream runs dry in this summing
  ASSERT_TRUE(capture.pull(50));  // and holds nothing in this one
  full.write(50, 1000);
  short_.write(50, 2000);
  ASSERT_TRUE(capture.pull(50));  // both hold enough
  audio::setDeviceTap(nullptr, nullptr);
  ASSERT_TRUE(capture.pull(50));

  // The capture holds 200 frames, the tap just the 150 from before its removal, at 4 bytes a
  // frame.
  EXPECT_EQ(record.bytes, std::vector<uint8_t>(capture.mixed().begin(), capture.mixed().begin() + 150 * 4));
  EXPECT_EQ(record.starved, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(valueAt(record.bytes, capture.mixFormat(), 0), 3000);
  // Frame 45 comes after the short stream's 40 frames, so the other one's 1000 stands alone.
  EXPECT_EQ(valueAt(record.bytes, capture.mixFormat(), 2 * 45), 1000);
}

struct DeviceCase {
  const char* driver;
  const char* idPrefix;
};

class AudioDevice : public ::testing::TestWithParam<DeviceCase> {};

// Without a capture the engine opens SDL's device; when SDL has none it falls back to the null
// sink, which still consumes in real time.
TEST_P(AudioDevice, OpensAndConsumesInRealTime) {
  // Has to be set before OpenStream, since SDL reads it when the engine opens.
  platform_test::ScopedEnv driver("SDL_AUDIODRIVER", GetParam().driver);
  TapRecord record;
  audio::setDeviceTap(&TapRecord::tap, &record);
  {
    OpenStream s;
    EXPECT_EQ(s.endpoint->id().rfind(GetParam().idPrefix, 0), 0u) << s.endpoint->id();
    EXPECT_TRUE(s.format.isFloat());
    // A fiftieth of a second: 960 frames at 48000, which fills the null sink's two periods of 480
    // exactly.
    s.write(s.format.samplesPerSec / 50, 0.25);
    ASSERT_EQ(s.stream->start(), audio::kOk);
    EXPECT_TRUE(drains(s));
  }
  // Leaving the scope closed the engine, and that waits for a summing in progress, so the last
  // block is recorded and `record` can be read without its lock.
  audio::setDeviceTap(nullptr, nullptr);
  EXPECT_EQ(record.peak, 0.25f) << "what the stream held reached the device";
}

// SDL has a dummy driver that opens without hardware. The unknown name makes SDL's start fail,
// which leads to the null sink.
INSTANTIATE_TEST_SUITE_P(Drivers, AudioDevice,
                         ::testing::Values(DeviceCase{"dummy", "sdl:dummy#"}, DeviceCase{"no-such-driver", "null#"}));

TEST(AudioDevice, DiskDriverWritesTheSummedStreams) {
  platform_test::TempFolder folder;
  const std::string path = folder / "out.raw";
  platform_test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  // SDL's disk driver writes the device bytes to the file named here, so the file holds the mix
  // itself.
  platform_test::ScopedEnv file("SDL_DISKAUDIOFILE", path.c_str());
  {
    OpenStream first, second;
    first.write(first.format.samplesPerSec / 50, 0.25);
    second.write(second.format.samplesPerSec / 50, 0.125);
    ASSERT_EQ(first.stream->start(), audio::kOk);
    ASSERT_EQ(second.stream->start(), audio::kOk);
    EXPECT_TRUE(drains(first));
  }  // the device closes with the last stream, flushing the file
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t heard = 0;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    // The device also writes silence while no stream has frames. Those zeros are passed over, and
    // the rest has to be 0.25 + 0.125.
    if (v != 0.0f) {
      EXPECT_FLOAT_EQ(v, 0.375f);
      ++heard;
    }
  }
  // Without this a file of pure silence, or an empty one, would pass.
  EXPECT_GT(heard, 0u);
}

}  // namespace

namespace {

// A global because the sink is a plain function with no context argument.
int gSinkFd = -1;

void sinkToPipe(bool warning, const char* line) {
  // The first letter keeps the warning flag, so the parent can tell the two kinds of line apart.
  const std::string text = std::string(warning ? "W " : "I ") + line + "\n";
  [[maybe_unused]] const ssize_t written = write(gSinkFd, text.data(), text.size());
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  // Ends when the last write end of the pipe is closed, so the caller has to close its own copy
  // first.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

}  // namespace

// Without a sound card (SDL's ALSA driver and no device), in a child of its own: the sound library's
// lines and the note that no device opened reach the layer's sink, none reaches standard error, and
// the engine goes on with the null back end.
TEST(AudioDevice, WithoutASoundCardTheLinesGoToTheSinkNotToStandardError) {
  int sinkPipe[2], errorPipe[2];
  ASSERT_EQ(pipe(sinkPipe), 0);
  ASSERT_EQ(pipe(errorPipe), 0);
  // The environment, the redirected standard error and the message sink are changed in the child
  // alone, so the other tests do not see them.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(sinkPipe[0]);
    close(errorPipe[0]);
    dup2(errorPipe[1], STDERR_FILENO);
    gSinkFd = sinkPipe[1];
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "qel_no_such_card", 1);
    audio::setMessageSink(&sinkToPipe);
    std::shared_ptr<audio::Endpoint> endpoint;
    const bool got = audio::getDefaultEndpoint(&endpoint) == audio::kOk && endpoint;
    // Sent through the same pipe after the engine has opened, so it follows the layer's own lines
    // and tells the parent which back end was chosen.
    const std::string id = "id " + (got ? endpoint->id() : std::string("none")) + "\n";
    [[maybe_unused]] const ssize_t written = write(gSinkFd, id.data(), id.size());
    // Leaves without running the exit handlers inherited from the test program.
    _exit(0);
  }
  // With these copies open the reads below would never see the end of the pipes.
  close(sinkPipe[1]);
  close(errorPipe[1]);
  const std::string sunk = readAll(sinkPipe[0]);
  const std::string errors = readAll(errorPipe[0]);
  close(sinkPipe[0]);
  close(errorPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A device that opened after all means there was no failure to report, so the test is skipped.
  if (sunk.find("id null#") == std::string::npos) GTEST_SKIP() << "this machine has a sound device: " << sunk;
  EXPECT_EQ(errors.find("ALSA lib"), std::string::npos) << errors;
  EXPECT_NE(sunk.find("W audio: no sound device could be opened ("), std::string::npos) << sunk;
  // RTLD_NOLOAD gives a handle just when the library is already loaded; otherwise it is loaded
  // here. If neither works it is not installed, and its lines cannot be expected.
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) library = dlopen("libasound.so.2", RTLD_LAZY);
  if (library != nullptr) {
    EXPECT_NE(sunk.find("I ALSA lib "), std::string::npos) << "the sound library's own lines: " << sunk;
  }
}
