#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mkmedia/src/theoraplayer/theoracolour.h"

namespace mk::theora {

class TheoraAudioInterfaceFactory;
class TheoraDataSource;
class TheoraVideoClip;
class TheoraVideoManager;

// The decode worker: fills the frame queues of the manager's clips, the neediest clip first.
class TheoraWorkerThread {
public:
  TheoraWorkerThread(TheoraVideoManager* manager, std::string name);
  ~TheoraWorkerThread();  // stops and joins
  void start();
  void stop();
  // One decode step: under the decode lock, pick a clip, seek when asked, decode one frame. Answers
  // whether a clip was served and its decode returned something other than 0.
  bool step();
  const std::string& name() const { return name_; }

private:
  void run();

  TheoraVideoManager* manager_;
  std::string name_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

// Owns every decoder clip, the decode worker and the audio-output factory; converts pictures.
// Manual clock mode (mk::sound::clock) starts no decode worker: a test calls runWorkerStep(). The
// two conversion workers run in both modes.
class TheoraVideoManager {
public:
  static constexpr int kDefaultFrameCount = 16;

  TheoraVideoManager();
  ~TheoraVideoManager();
  // Stops and joins the decode worker and the conversion workers (the destruction does too).
  void endThreads();
  TheoraVideoManager(const TheoraVideoManager&) = delete;
  TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

  static TheoraVideoManager* instance();
  // Held by the decode worker for each step, by the movie update task and by clip destruction.
  static std::mutex& decodeLock();
  // Splits RGB conversions over the two conversion workers; once on, stays on for the library.
  static void setParallelConversion(bool on);
  static bool parallelConversion();

  // A frame count of 0 or less takes the default. The clip is kept whether it loaded or not.
  TheoraVideoClip* createVideoClip(std::unique_ptr<TheoraDataSource> source, int outputMode, int frameCount);
  void destroyVideoClip(TheoraVideoClip* clip);
  // The clip the worker should decode next (recorded as assigned to it), or null.
  TheoraVideoClip* requestWork(TheoraWorkerThread* worker);
  // Releases the clip the worker was given.
  void finishWork(TheoraVideoClip* clip);
  // True while a worker is assigned to the clip.
  bool isAssigned(TheoraVideoClip* clip);

  void convert(int mode, const Picture& picture, uint8_t* out, int64_t outStride);

  void setAudioInterfaceFactory(std::unique_ptr<TheoraAudioInterfaceFactory> factory);
  TheoraAudioInterfaceFactory* getAudioInterfaceFactory() { return audioFactory_.get(); }

  // Manual mode: one step of the decode worker.
  bool runWorkerStep();
  int clipCount();
  int getDefaultNumPrecachedFrames() const { return defaultFrameCount_; }

private:
  std::vector<std::unique_ptr<TheoraWorkerThread>> workers_;
  std::vector<TheoraVideoClip*> clips_;
  int defaultFrameCount_ = kDefaultFrameCount;
  std::mutex workMutex_;
  std::unique_ptr<TheoraAudioInterfaceFactory> audioFactory_;
};

}  // namespace mk::theora
