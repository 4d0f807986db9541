#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mkmedia/soundmanager.h"
#include "mkmedia/src/sound/util/soundallocator.h"
#include "mkmedia/src/sound/util/soundtaskmanager.h"

namespace mk::sound {

class SoundMixer;
class SoundResourceManager;

// The work behind SoundManager: the object list, the library's threads and the work pass.
//
// In the library's manual mode (clock::setManual before createInstance) it starts no thread: each
// step (clock::sleepMilliseconds, or manualStep) runs the waiting file requests, one work pass with
// the object updates inline, one mix pass and the device fills.
class SoundManagerBase {
public:
  static constexpr int kMaxObjects = 256;

  explicit SoundManagerBase(std::shared_ptr<ISoundResourceProvider> provider);
  ~SoundManagerBase();
  // Steps the terminate machine to its end and stops and joins every thread the construction
  // started, however far the host got; the destruction and the library's exit step call it. The
  // manager updates no object afterwards.
  void endThreads();
  MK_SOUND_ALLOCATED

  int doInitialize(int sampleRate);
  int doTerminate();
  // One step, then up to `waitMs` of waiting when the step waits for a thread to end.
  int doTerminate(int waitMs);
  void reset();

  std::shared_ptr<SoundObject> add(std::shared_ptr<SoundObject> object);
  void walkObjects(int category, ISoundObjectWalker* walker);
  int getStatus(SoundStatus* out, int count);
  void dump();
  int objectCount();

  void pauseOn(int category);
  void pauseOff(int category);
  void setDuckLevel(float level) { duckLevel_.store(level, std::memory_order_relaxed); }

  // One pass of the work loop.
  void workPass();
  // Manual mode: advances the clock by ms and runs one step.
  static void manualStep(int ms);

  SoundResourceManager* resources() const { return resources_; }
  float managerClock() const { return clock_; }
  int initCount() const { return initCount_; }

private:
  void step();
  void workLoop();
  void outputReset();
  void startMixThreads();
  void joinMixThreads();
  bool awaitingThreads() const;
  void limitOneShots(std::vector<std::shared_ptr<SoundObject>>& snapshot);

  int initStep_ = 0;
  int terminateStep_ = 0;
  bool threadsEnded_ = false;
  float clock_ = 0.0f;
  std::thread fileThread_;
  std::vector<std::thread> mixThreads_;
  std::thread workThread_;
  std::mutex objectMutex_;
  std::vector<std::shared_ptr<SoundObject>> objects_;
  std::atomic<int> workStop_{0};
  std::atomic<int> workAlive_{0};
  std::atomic<int> pauseFlags_[kSoundCategoryCount] = {};
  std::atomic<int> resetRequest_{0};
  int initCount_ = 0;
  int sampleRate_ = 44100;
  std::atomic<float> duckLevel_{1.0f};  // set by the host, read by the work pass
  int processors_ = 1;
  bool manual_ = false;
  std::atomic<int> stepping_{0};
  int64_t previous_ = 0;
  bool resourceStopSent_ = false;

  SoundResourceManager* resources_ = nullptr;
  SoundMixer* mixer_ = nullptr;
  util::SoundTaskManager* tasks_ = nullptr;
  std::vector<std::shared_ptr<SoundObject>> snapshot_;
  std::vector<util::SoundTask> taskRecords_;
};

}  // namespace mk::sound
