/*
 * Runs the sound engine: it holds the object list, the resource manager, the mixer and the task
 * workers, and repeated work passes drive them. A pass advances the clocks, applies pauses, limits
 * one-shots, sets the ducking target, updates the objects and erases the finished ones. The file,
 * mix and work loops have their own threads, while in manual mode the clock's step hook does their
 * work on the calling thread. Starting and stopping are step machines, called again while they
 * return 0. objectMutex_ guards the list and is not held while objects are updated.
 */
#include "mkmedia/src/sound/soundmanagerbase.h"

#include <algorithm>

#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/sound/resource/soundresourcemanager.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/soundservices.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/sound/util/soundthread.h"

namespace mk::sound {
namespace {

// Set only in manual mode; manualStep() does nothing while it is null.
std::atomic<SoundManagerBase*> gManualManager{nullptr};

// The most the ducking level moves in one pass.
constexpr float kDuckStep = 0.01f;
constexpr int kOneShotLimit = 8;

SoundObjectBase& baseOf(const std::shared_ptr<SoundObject>& o) { return *o->getBase(); }

}  // namespace

SoundManagerBase::SoundManagerBase(std::shared_ptr<ISoundResourceProvider> provider) {
  objects_.reserve(kMaxObjects);
  snapshot_.reserve(kMaxObjects);
  // Sized once for good: the workers get pointers into this vector, so it must not grow while
  // tasks are out.
  taskRecords_.resize(kMaxObjects);
  if (!resourceManager()) setResourceManager(new SoundResourceManager);
  resources_ = resourceManager();
  resources_->addProvider(std::move(provider));
  if (!SoundMixer::instance()) SoundMixer::setInstance(new SoundMixer);
  mixer_ = SoundMixer::instance();
  listener().change([](ListenerPlacement& p) { p = ListenerPlacement{}; });
  tasks_ = new util::SoundTaskManager;
  manual_ = clock::isManual();
  processors_ = processorCount();
  // Taken before the first pass, which would otherwise measure its elapsed time from some earlier
  // value.
  previous_ = clock::nowNanoseconds();
  // Marked alive before the threads exist, so that an early terminate waits for them instead of
  // taking them for ended.
  resources_->markStarted();
  workAlive_ = 1;
  if (manual_) {
    gManualManager = this;
    clock::setStepHook([](void* self) { static_cast<SoundManagerBase*>(self)->step(); }, this);
    return;
  }
  fileThread_ = std::thread([this] { resources_->fileLoop(); });
  startMixThreads();
  workThread_ = std::thread([this] { workLoop(); });
}

SoundManagerBase::~SoundManagerBase() {
  // The threads end first, because their loops use the mixer, resources and tasks deleted below.
  endThreads();
  if (manual_) {
    clock::setStepHook(nullptr, nullptr);
    gManualManager = nullptr;
  }
  SoundMixer::setInstance(nullptr);
  delete mixer_;
  setResourceManager(nullptr);
  delete resources_;
  delete tasks_;
  std::lock_guard lock(objectMutex_);
  objects_.clear();
}

void SoundManagerBase::endThreads() {
  if (threadsEnded_) return;
  threadsEnded_ = true;
  // The terminate machine is stepped again (it is done at once after the host's own terminate);
  // where a step waits for one of the library's threads, the next step comes when a thread ends.
  while (doTerminate(1000) == 0) {
  }
  // However far the host got, every thread of the construction stops here.
  workStop_ = 1;
  // The work thread is joined first because its pass uses the other parts: after this it can no
  // longer post tasks or restart the mix threads.
  if (workThread_.joinable()) workThread_.join();
  resources_->stop();
  if (fileThread_.joinable()) fileThread_.join();
  while (tasks_->terminate() == 0) {
  }
  mixer_->stopMixThreads();
  joinMixThreads();
  while (mixer_->terminate() == 0) {
  }
}

// The terminate machine's waits on threads (the rest of its steps need no waiting).
bool SoundManagerBase::awaitingThreads() const {
  switch (terminateStep_) {
    case 1: return workAlive_.load() != 0;
    // Until the stop has been sent, step 2 still has something to do, and a wait would only delay
    // it.
    case 2: return resourceStopSent_ && !manual_ && resources_->alive();
    case 3: return tasks_->awaitingWorkers();
    case 4: return mixer_->awaitingMixThreads();
    default: return false;
  }
}

void SoundManagerBase::startMixThreads() {
  for (int t = 0; t < processors_; ++t) mixThreads_.emplace_back([this, t] { mixer_->mixLoop(t, processors_); });
}

void SoundManagerBase::joinMixThreads() {
  for (std::thread& t : mixThreads_) {
    if (t.joinable()) t.join();
  }
  // Emptied so that startMixThreads() can fill it again after a reset.
  mixThreads_.clear();
}

// One step per call, 0 meaning call again. A first start takes four calls if the mixer is ready at
// once: steps 0, 1, 2 and 3. A repeated start goes from step 0 to 3, only raises initCount_, and
// keeps the sample rate of the first.
int SoundManagerBase::doInitialize(int sampleRate) {
  switch (initStep_) {
    case 0:
      if (sampleRate > 48000) return -20;
      if (initCount_ > 0) {
        initStep_ = 3;
        return 0;
      }
      sampleRate_ = sampleRate;
      initStep_ = 1;
      return 0;
    case 1:
      if (mixer_->initialize(sampleRate_) != 0) initStep_ = 2;
      return 0;
    case 2: {
      const int n = std::max(processors_, 1);
      if (!manual_) tasks_->initialize(n);
      debug::print("SoundTaskManager Initialized thnum = %d\n", n);
      SoundMemoryAllocator::onStartManage();
      initStep_ = 3;
      return 0;
    }
    default:
      ++initCount_;
      initStep_ = 0;
      return 1;
  }
}

// Stops the parts in turn: work loop, file thread, task workers, mixer. No pass can be posting
// tasks when the workers go, as step 1 holds until the work loop has left. Each call looks once
// without waiting, so a step may repeat.
int SoundManagerBase::doTerminate() {
  switch (terminateStep_) {
    case 0:
      // The old count is compared: from 2 it falls to 1 and the run skips to step 5, leaving the
      // engine running; from 1 it falls to 0 and the stop begins.
      if (initCount_-- != 1) {
        terminateStep_ = 5;
        return 0;
      }
      workStop_ = 1;
      // Manual mode has no work thread to clear this.
      if (manual_) workAlive_ = 0;
      terminateStep_ = 1;
      return 0;
    case 1:
      if (workAlive_ == 0) terminateStep_ = 2;
      return 0;
    case 2:
      if (!resourceStopSent_) {
        resources_->stop();
        resourceStopSent_ = true;
        // With no file thread, the requests still waiting are handled here.
        if (manual_) resources_->handlePending();
      }
      if (manual_ || !resources_->alive()) terminateStep_ = 3;
      return 0;
    case 3:
      if (tasks_->terminate() != 0) terminateStep_ = 4;
      return 0;
    case 4:
      if (mixer_->terminate() != 0) terminateStep_ = 5;
      return 0;
    default:
      terminateStep_ = 0;
      return 1;
  }
}

int SoundManagerBase::doTerminate(int waitMs) {
  // Counted before the step looks, so a thread that ends after it looked still ends the wait.
  const uint64_t seen = threadEndCount();
  const int r = doTerminate();
  // Waits only where a thread holds the step up; the other steps can be called again at once.
  if (r == 0 && waitMs > 0 && awaitingThreads()) waitThreadEnd(seen, waitMs);
  return r;
}

void SoundManagerBase::reset() {
  // The next work pass runs outputReset(), which clears the flag at its end. Passes must therefore
  // still be running, or the loop below does not finish.
  resetRequest_ = 1;
  while (resetRequest_) clock::sleepMilliseconds(100);
}

std::shared_ptr<SoundObject> SoundManagerBase::add(std::shared_ptr<SoundObject> object) {
  std::lock_guard lock(objectMutex_);
  if (int(objects_.size()) >= kMaxObjects) return nullptr;
  objects_.push_back(object);
  return object;
}

int SoundManagerBase::objectCount() {
  std::lock_guard lock(objectMutex_);
  return int(objects_.size());
}

void SoundManagerBase::walkObjects(int category, ISoundObjectWalker* walker) {
  if (!walker) return;
  std::vector<std::shared_ptr<SoundObject>> copy;
  {
    std::lock_guard lock(objectMutex_);
    // Copied so that visit() runs without objectMutex_ and may itself create or count objects; the
    // copies also keep the objects alive through the walk.
    copy = objects_;
  }
  for (const auto& o : copy) {
    if (baseOf(o).category() == category) walker->visit(o);
  }
}

int SoundManagerBase::getStatus(SoundStatus* out, int count) {
  std::lock_guard lock(objectMutex_);
  int n = 0;
  for (; out && n < count && n < int(objects_.size()); ++n) baseOf(objects_[size_t(n)]).getStatus(out + n);
  return n;
}

void SoundManagerBase::dump() {
  std::lock_guard lock(objectMutex_);
  for (const auto& o : objects_) baseOf(o).dump();
}

void SoundManagerBase::pauseOn(int category) {
  // Only the flag changes here; the next work pass pauses the voices.
  if (category >= 0 && category < kSoundCategoryCount) pauseFlags_[category] = 1;
}

void SoundManagerBase::pauseOff(int category) {
  if (category >= 0 && category < kSoundCategoryCount) pauseFlags_[category] = 0;
}

void SoundManagerBase::workLoop() {
  setThreadName("mkmedia_work");
  while (!workStop_) {
    workPass();
    clock::sleepMilliseconds(1);
  }
  // Cleared before the end is noted, so a doTerminate(waitMs) woken by it already sees 0.
  workAlive_ = 0;
  noteThreadEnd();
}

void SoundManagerBase::step() {
  // A blocking call inside a step (a reset's own waits) only moves the clock.
  if (stepping_.exchange(1)) return;
  resources_->handlePending();
  if (!workStop_) workPass();
  int attempted = 0;
  // Index 0 of 1: this one caller stands in for all the mix threads.
  mixer_->mixPass(0, 1, &attempted);
  soundOutputFillPending();
  stepping_ = 0;
}

void SoundManagerBase::manualStep(int ms) {
  if (!clock::isManual() || !gManualManager.load()) return;
  clock::sleepMilliseconds(ms);
}

// Of the objects updated this pass, while 8 or more one-shots play, the one that started earliest
// on the manager clock fades out in 0.1 s and stops.
void SoundManagerBase::limitOneShots(std::vector<std::shared_ptr<SoundObject>>& snapshot) {
  for (;;) {
    int candidates = 0;
    SoundObjectBase* earliest = nullptr;
    float earliestStart = 0.0f;
    for (const auto& o : snapshot) {
      SoundObjectBase& b = baseOf(o);
      // Left out of the count: looping objects, those already being stolen, and those whose start
      // time is still about 0.
      if ((b.flags() & kSoundPlayLoop) || b.hasLoopPoint() || b.beingStolen() || b.startTime() <= 0.001f) continue;
      ++candidates;
      // The object's own clock less its start time is how long it has run. With clock_ at 20, the
      // object's clock at 7 and its start at 5, it began at 18.
      const float started = clock_ - (b.clock() - b.startTime());
      if (!earliest || started < earliestStart) {
        earliest = &b;
        earliestStart = started;
      }
    }
    if (candidates < kOneShotLimit || !earliest) return;
    // The loop relies on beingStolen() being true after this, so the next round counts one less.
    // Ten one-shots lose three and seven play on.
    earliest->steal();
  }
}

void SoundManagerBase::workPass() {
  const int64_t now = clock::nowNanoseconds();
  // Subtracted as integers, because a float could not hold the full nanosecond count exactly.
  // 1500000 ns becomes 1500 and then 0.0015 s.
  const float elapsed = float((now - previous_) / 1000) * 1e-6f;
  previous_ = now;
  // Read once and stored whole: a reset by the host that lands in between is lost, and the level goes
  // on stepping towards the target as before; it never passes it.
  const float duck = mixer_->duckCurrent.load(std::memory_order_relaxed);
  const float duckTarget = mixer_->duckTarget.load(std::memory_order_relaxed);
  // The step is limited both ways: from 1.0 down to a target of 0.4 takes about 60 passes, and the
  // last one lands on the target.
  mixer_->duckCurrent.store(duck + std::clamp(duckTarget - duck, -kDuckStep, kDuckStep), std::memory_order_relaxed);
  clock_ += elapsed;
  {
    std::lock_guard lock(objectMutex_);
    for (const auto& o : objects_) {
      SoundObjectBase& b = baseOf(o);
      b.advanceClock(elapsed);
      // A looping object the host has dropped stops itself, unless it is fading.
      if (b.hasLoopPoint() && o.use_count() == 1 && !b.volumeRampActive()) b.commandStop();
    }
  }
  if (resetRequest_) outputReset();

  snapshot_.clear();
  {
    std::lock_guard lock(objectMutex_);
    // Category 0 pauses everything: each voice in use is paused and snapshot_ stays empty, so no
    // object is updated in this pass.
    if (pauseFlags_[0]) {
      for (const auto& o : objects_) {
        const int c = baseOf(o).channel();
        if (c >= 0 && c < kOutputVoices && !isVoicePaused(c)) setVoicePaused(c, true);
      }
    } else {
      for (const auto& o : objects_) {
        SoundObjectBase& b = baseOf(o);
        const int category = b.category();
        const bool paused = category >= 0 && category < kSoundCategoryCount && pauseFlags_[category];
        const int c = b.channel();
        if (b.stopImmediatelySet() && c >= 0) mixer_->flushChannel(c);
        if (c >= 0 && c < kOutputVoices && isVoicePaused(c) != paused) setVoicePaused(c, paused);
        // Paused objects are left out, so they are not updated, do not count as one-shots and do
        // not cause ducking.
        if (!paused && snapshot_.size() < size_t(kMaxObjects)) snapshot_.push_back(o);
      }
    }
  }
  limitOneShots(snapshot_);
  bool voice = false;
  for (const auto& o : snapshot_) voice = voice || baseOf(o).category() == kSoundCategoryVoice;
  mixer_->duckTarget.store(voice ? duckLevel_.load(std::memory_order_relaxed) : 1.0f, std::memory_order_relaxed);

  // No updates before the engine is ready: a finished doInitialize in manual mode, otherwise task
  // workers to run them.
  const bool canUpdate = manual_ ? initCount_ > 0 : tasks_->threadCount() > 0;
  if (!snapshot_.empty() && canUpdate) {
    for (size_t i = 0; i < snapshot_.size(); ++i) {
      taskRecords_[i] = util::SoundTask{snapshot_[i]->getBase(), 0, 0};
      if (manual_) {
        taskRecords_[i].result = snapshot_[i]->getBase()->execute(0);
      } else {
        tasks_->post(&taskRecords_[i]);
      }
    }
    if (!manual_) {
      tasks_->kick();
      // The records are posted by address, so every worker must be done before the results are
      // read and the records reused.
      tasks_->waitAll();
    }
    std::lock_guard lock(objectMutex_);
    for (size_t i = 0; i < snapshot_.size(); ++i) {
      if (taskRecords_[i].result == 0) continue;
      // Looked up again by pointer, not by index: the lock was free during the updates, and paused
      // objects were skipped, so positions in the two lists can differ.
      const auto it = std::find(objects_.begin(), objects_.end(), snapshot_[i]);
      if (it != objects_.end()) objects_.erase(it);
    }
  }
  // Drops the extra references, so that in the next pass a use_count() of 1 means only the
  // manager's list holds the object.
  snapshot_.clear();
}

void SoundManagerBase::outputReset() {
  std::vector<std::shared_ptr<SoundObject>> held;
  {
    std::lock_guard lock(objectMutex_);
    held.assign(objects_.begin(), objects_.begin() + std::min<size_t>(objects_.size(), kMaxObjects));
  }
  // Channels are given up before the mixer that handed them out is terminated.
  for (const auto& o : held) baseOf(o).loseChannel();
  while (mixer_->terminate() == 0) clock::sleepMilliseconds(10);
  // The old threads must be gone before initialize(), or they would run while the mixer is being
  // set up again.
  joinMixThreads();
  while (mixer_->initialize(sampleRate_) == 0) clock::sleepMilliseconds(10);
  if (!manual_) startMixThreads();
  // One try each: an object left without a channel keeps asking on its own updates.
  for (const auto& o : held) {
    SoundObjectBase& b = baseOf(o);
    if (!b.needsChannel()) continue;
    const int c = mixer_->allocateChannel(b.sampleRate());
    if (c >= 0) b.takeChannel(c);
  }
  // Cleared last, since reset() waits on it for the whole restart.
  resetRequest_ = 0;
}

}  // namespace mk::sound
