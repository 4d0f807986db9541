/*
 * Opens the output streams, queues mixed samples on them and moves the queued data to the device.
 * Samples enter through soundOutputSubmit() into a stream's ring; the device thread, or
 * soundOutputFillPending() in manual mode, waits on the stream events and has the matching stream
 * copy its ring to the endpoint. A change of the default endpoint is just recorded when reported,
 * and the next hand-over closes and reopens the streams. gStreamsLock keeps such a reopen apart
 * from the fills.
 */
#include "mkmedia/src/sound/platform/soundoutput.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/sound/util/soundthread.h"
#include "mkmedia/src/sound/platform/outputstate.h"
#include "mkmedia/src/sound/platform/soundwavevoice.h"

namespace mk::sound {

namespace audio = platform::audio;

namespace {

SoundWaveVoice gVoices[kOutputVoices];
// Created on first use by output::eventFor() and kept through a reopen, so the device thread can
// still be waiting on one while its stream is closed and opened again.
std::atomic<audio::Event*> gEvents[kOutputVoices];
// Wakes the device thread: to stop, or to look at the set of open streams again after a reopen.
std::unique_ptr<audio::Event> gWake;
std::atomic<bool> gDeviceStop{false};
std::atomic<bool> gReopen{false};
std::atomic<bool> gSuspended{false};
// 1 when free, 0 while a hand-over checks for or carries out a reopen. soundOutputSubmit() spins
// on it, so two channels do not both reopen for the same change.
std::atomic<int> gHandOverFree{1};
std::mutex gNewDefaultMutex;
char gNewDefault[128] = {};
// Fills and stream calls hold it shared; closing and reopening every stream holds it alone.
std::shared_mutex gStreamsLock;
std::thread gDeviceThread;
std::mutex gDemandMutex;
OutputDemandListener gDemandListener = nullptr;
void* gDemandContext = nullptr;
int gInitStep = 0;
int gTerminateStep = 0;

bool validIndex(int index) { return index >= 0 && index < kOutputVoices; }

void openAll() {
  for (int i = 0; i < kOutputVoices; ++i) {
    if (gVoices[i].open(i) < 0) gVoices[i].close();
  }
}

void closeAll() {
  for (SoundWaveVoice& voice : gVoices) voice.close();
}

// The events of the open streams; the wake event last. Returns how many stream events.
int waitSet(audio::Event** events, int* indexes) {
  int n = 0;
  for (int i = 0; i < kOutputVoices; ++i) {
    audio::Event* e = gEvents[i].load();
    // Closed streams are left out, so positions in the two arrays can differ from stream numbers:
    // with just streams 0 and 2 open, events[1] belongs to stream 2 and indexes[1] is 2.
    if (e && gVoices[i].active) {
      events[n] = e;
      indexes[n++] = i;
    }
  }
  return n;
}

void fill(int index) {
  std::shared_lock lock(gStreamsLock);
  gVoices[index].fillDevice();
}

void deviceLoop() {
  setThreadName("mkmedia_drv");
  audio::Event* events[kOutputVoices + 1];
  int indexes[kOutputVoices];
  for (;;) {
    const int n = waitSet(events, indexes);
    // The wake event sits at position n, behind the streams. When it fires, neither branch below
    // runs and the loop builds the set anew.
    events[n] = gWake.get();
    const int fired = audio::waitForAny(events, n + 1, -1);
    if (gDeviceStop) break;
    if (fired >= 0 && fired < n) {
      fill(indexes[fired]);
    } else if (fired < 0) {
      clock::sleepMilliseconds(1);  // the wait failed: do not spin
    }
  }
  gDeviceStop = false;
}

}  // namespace

namespace output {

audio::Event* eventFor(int index) {
  if (!validIndex(index)) return nullptr;
  audio::Event* e = gEvents[index].load();
  if (!e) {
    auto made = std::make_unique<audio::Event>();
    if (!made->valid()) return nullptr;
    e = made.release();
    gEvents[index] = e;
  }
  return e;
}

void setNewDefault(const char* id) {
  {
    std::lock_guard lock(gNewDefaultMutex);
    std::strncpy(gNewDefault, id, sizeof gNewDefault - 1);
    gNewDefault[sizeof gNewDefault - 1] = 0;
    gReopen = true;
  }
  // The next hand-over reopens the streams, and a stream of the old endpoint takes nothing now.
  notifyDemand(-1);
}

std::string newDefault() {
  std::lock_guard lock(gNewDefaultMutex);
  return gNewDefault;
}

bool suspended() { return gSuspended; }

void notifyDemand(int index) {
  // The mutex stays held during the call and is not recursive, so a listener must not set or
  // remove a listener itself.
  std::lock_guard lock(gDemandMutex);
  if (gDemandListener) gDemandListener(gDemandContext, index);
}

}  // namespace output

// Does one step a call: three calls return 0, the fourth returns 1 and rewinds the step for a
// later start. The streams open before the device thread exists, so its first wait set already
// holds them.
int soundOutputInitialize() {
  switch (gInitStep) {
    case 0:
      gInitStep = 1;
      return 0;
    case 1: {
      std::unique_lock lock(gStreamsLock);
      openAll();
      gInitStep = 2;
      return 0;
    }
    case 2:
      gWake = std::make_unique<audio::Event>();
      gDeviceStop = false;
      if (!clock::isManual()) gDeviceThread = std::thread(deviceLoop);
      gInitStep = 3;
      return 0;
    default:
      gInitStep = 0;
      return 1;
  }
}

int soundOutputTerminate() {
  switch (gTerminateStep) {
    case 0:
      // The flag goes up before the wake event, so the woken thread finds it set and leaves its
      // loop.
      gDeviceStop = true;
      if (gWake) gWake->set();
      gTerminateStep = 1;
      return 0;
    case 1:
      if (gDeviceThread.joinable()) gDeviceThread.join();
      gDeviceStop = false;
      gTerminateStep = 2;
      return 0;
    case 2: {
      std::unique_lock lock(gStreamsLock);
      closeAll();
      // The output's stop ends every use: a later start finds all streams free.
      for (SoundWaveVoice& voice : gVoices) voice.inUse = 0;
      gTerminateStep = 3;
      return 0;
    }
    case 3:
      // The events go last, once nothing waits on them; the next start makes new ones.
      for (auto& e : gEvents) delete e.exchange(nullptr);
      gWake.reset();
      gTerminateStep = 4;
      return 0;
    default:
      gTerminateStep = 0;
      return 1;
  }
}

int soundOutputSubmit(int channel, const int16_t* samples, int valueCount) {
  if (!validIndex(channel)) return -10;
  SoundWaveVoice& voice = gVoices[channel];
  while (gHandOverFree.exchange(0) == 0) std::this_thread::yield();
  bool reopen = gReopen.load();
  if (!reopen && voice.client && voice.client->changed) {
    std::shared_lock lock(gStreamsLock);
    reopen = !voice.isDefaultDevice();
  }
  if (reopen) {
    // Cleared before the reopen: a further default change during it sets the flag again, and the
    // next hand-over reopens once more. Clearing it afterwards would lose that change.
    gReopen = false;
    {
      std::unique_lock lock(gStreamsLock);
      closeAll();
      openAll();
    }
    if (gWake) gWake->set();
  }
  gHandOverFree = 1;
  // Every stream starts again with an empty ring.
  if (reopen) output::notifyDemand(-1);
  // Taken after the exclusive lock above is released, since one thread cannot hold a shared_mutex
  // both ways. Channels can submit side by side here; the stream's own mutex guards its ring.
  std::shared_lock lock(gStreamsLock);
  return voice.submit(samples, valueCount);
}

bool isVoiceUnavailable(int index) {
  if (!validIndex(index)) return true;
  SoundWaveVoice& voice = gVoices[index];
  // A closed stream counts as unavailable. Unlike isVoiceBusy(), this function also reports a
  // stream that a channel holds while its ring is empty.
  if (!voice.active) return true;
  std::lock_guard lock(voice.mutex);
  return voice.count > 0 || voice.inUse != 0;
}

bool isVoiceBusy(int index) {
  if (!validIndex(index)) return true;
  SoundWaveVoice& voice = gVoices[index];
  if (!voice.active) return true;
  std::lock_guard lock(voice.mutex);
  return voice.count > 0;
}

void setVoiceInUse(int index, bool inUse) {
  if (!validIndex(index)) return;
  std::lock_guard lock(gVoices[index].mutex);
  gVoices[index].inUse = inUse ? 1 : 0;
  // Keeps a new holder's first short fill from being counted as a gap on the strength of the
  // previous holder's last whole fill.
  gVoices[index].covered = false;
}

int voiceGaps(int index) {
  if (!validIndex(index)) return 0;
  std::lock_guard lock(gVoices[index].mutex);
  return gVoices[index].gaps;
}

void setVoiceSourceRate(int index, int rate) {
  if (validIndex(index)) gVoices[index].sourceRate = rate;
}

void setOutputSuspended(bool suspended) {
  gSuspended = suspended;
  if (!suspended) output::notifyDemand(-1);
}

bool isVoicePaused(int index) { return validIndex(index) && gVoices[index].paused; }

void setVoicePaused(int index, bool paused) {
  if (!validIndex(index)) return;
  {
    std::shared_lock lock(gStreamsLock);
    SoundWaveVoice& voice = gVoices[index];
    // The flag makes submit() refuse and readRing() give nothing, so queued data waits for the
    // resume. It outlives a reopen: close() leaves it alone, and although open() starts the
    // client, its fills stay silent.
    voice.paused = paused ? 1 : 0;
    if (voice.stream) {
      if (paused) {
        voice.stream->stop();
      } else {
        voice.stream->start();
      }
    }
  }
  if (!paused) output::notifyDemand(index);
}

void flushVoice(int index) {
  if (!validIndex(index)) return;
  {
    std::shared_lock lock(gStreamsLock);
    SoundWaveVoice& voice = gVoices[index];
    voice.emptyRing();
    // As on the system this was designed for, a started stream refuses the reset; only the ring goes.
    if (voice.stream) voice.stream->reset();
  }
  output::notifyDemand(index);
}

bool voiceHasQueued(int index) { return validIndex(index) && gVoices[index].hasQueued(); }

void setOutputDemandListener(OutputDemandListener listener, void* context) {
  std::lock_guard lock(gDemandMutex);
  gDemandListener = listener;
  gDemandContext = context;
}

void removeOutputDemandListener(void* context) {
  std::lock_guard lock(gDemandMutex);
  if (gDemandContext != context) return;
  gDemandListener = nullptr;
  gDemandContext = nullptr;
}

void soundOutputFillPending() {
  audio::Event* events[kOutputVoices];
  int indexes[kOutputVoices];
  for (;;) {
    const int n = waitSet(events, indexes);
    if (n == 0) return;
    // Polls with 0, where deviceLoop() passes -1 to block; a negative result ends the loop.
    const int fired = audio::waitForAny(events, n, 0);
    if (fired < 0) return;
    fill(indexes[fired]);
  }
}

}  // namespace mk::sound
