#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"

namespace platform::audio {

// What one stream holds: its buffer as a ring of frames in the mix format.
struct StreamState {
  std::mutex mutex;
  WaveFormat format;
  bool initialized = false;
  bool started = false;
  bool invalidated = false;
  uint32_t bufferFrames = 0;
  std::vector<uint8_t> ring;
  uint32_t readFrame = 0;
  uint32_t padding = 0;  // frames written and not yet consumed
  std::vector<uint8_t> scratch;  // what getBuffer lends out
  uint32_t lentFrames = 0;
  bool lent = false;
  Event* event = nullptr;
  int captureIndex = -1;
};

enum class BackendKind { kCapture, kSdl, kNull };

// The process-wide engine: one device, the open streams, and the summing.
class Engine {
public:
  ~Engine();
  static Status acquire(std::shared_ptr<Engine>* engine);
  static std::shared_ptr<Engine> current();

  const WaveFormat& mixFormat() const { return mixFormat_; }
  int64_t period100ns() const { return period100ns_; }
  std::string endpointId() const;
  BackendKind kind() const { return kind_; }

  // False when the device holds no more streams.
  bool addStream(const std::shared_ptr<StreamState>& stream);
  void removeStream(const StreamState* stream);
  void detachCapture(const Capture* capture);
  bool isCapturingTo(const Capture* capture);

  // Sums `frames` frames of the started streams into `out` (device format) and sets their events.
  void render(uint8_t* out, uint32_t frames);

  // Called by streams before device-facing calls: notices a device the back end lost.
  void checkDevice();
  void changeDefault(bool lost, bool notify = true);

private:
  Engine() = default;
  bool openSdl();
  void closeSdl();
  void startNull();
  void nullLoop();

  BackendKind kind_ = BackendKind::kNull;
  WaveFormat mixFormat_;
  int64_t period100ns_ = 100000;
  std::string deviceName_;

  std::mutex mutex_;  // streams, render
  std::vector<std::shared_ptr<StreamState>> streams_;
  std::vector<float> mix_;
  std::vector<Event*> toSet_;
  Capture* capture_ = nullptr;

  std::mutex deviceMutex_;  // reopening the SDL device
  uint32_t sdlDevice_ = 0;

  std::atomic<bool> nullStop_{false};
  std::thread nullThread_;
};

}  // namespace platform::audio
