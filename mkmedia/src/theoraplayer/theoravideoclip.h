#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mkmedia/src/theoraplayer/theoraframequeue.h"
#include "mkmedia/src/theoraplayer/theoratimer.h"

namespace mk::theora {

class TheoraAudioInterface;
class TheoraAudioInterfaceFactory;
class TheoraDataSource;
class TheoraVideoManager;
class TheoraWorkerThread;
struct CodecState;

// The decoder side of one movie: reads an Ogg Theora stream (with an optional Vorbis stream) from a
// data source, decodes pictures ahead into its frame queue, keeps the movie clock, seeks and loops.
// The decode worker calls decodeNextFrame and seek (under the decode lock); the host calls update,
// getNextFrame, decodeAudio, restart and the getters.
class TheoraVideoClip {
public:
  TheoraVideoClip(TheoraVideoManager* manager, TheoraAudioInterfaceFactory* audioFactory);
  ~TheoraVideoClip();  // waits until no worker is assigned
  TheoraVideoClip(const TheoraVideoClip&) = delete;
  TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

  // Takes the source and reads the headers; false when the clip did not load.
  bool create(std::unique_ptr<TheoraDataSource> source, int outputMode, int frameCount);

  // Decode worker. 1 = did some work, 0 = no free frame, -1 = not loaded or at the end.
  int decodeNextFrame();
  void seek();

  // Host side.
  void update(float seconds);
  TheoraVideoFrame* getNextFrame();
  void decodeAudio();
  void restart();
  int getNumReadyFrames();
  bool isDone();
  void setAutoRestart(bool on);
  bool getAutoRestart() const { return looping_; }
  // Asks the worker to seek; -1 none, -2 searching for a keyframe.
  void setSeekRequest(float seconds) { seekRequest_.store(seconds); }
  float getSeekRequest() const { return seekRequest_.load(); }
  void clearEndOfFile() { endOfFile_.store(false); }
  bool endOfFile() const { return endOfFile_.load(); }
  // Resizes the frame queue (the decoder waits while the worker holds the clip).
  void setNumPrecachedFrames(int n);
  int getNumPrecachedFrames();

  bool isLoaded() const { return loaded_; }
  // True when the stream's picture needs buffers beyond the library's 32-bit sizes or the memory
  // could not be had.
  bool refusedPicture() const { return refusedPicture_; }
  // Counts a dropped frame and pops the front of the queue.
  void dropFrontFrame();
  bool hasAudio() const { return vorbisHeaders_ > 0; }
  TheoraTimer* getTimer() { return timer_; }
  TheoraAudioInterface* getAudioInterface() { return audio_; }
  const std::string& getName() const { return name_; }
  float getDuration() const { return duration_; }
  float getFps() const;
  int getNumFrames() const { return numFrames_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  int getStride() const { return stride_; }
  int getSubFrameWidth() const { return subFrameWidth_; }
  int getSubFrameHeight() const { return subFrameHeight_; }
  int getSubFrameOffsetX() const { return subFrameX_; }
  int getSubFrameOffsetY() const { return subFrameY_; }
  int getOutputMode() const { return outputMode_; }
  int getRequestedOutputMode() const { return requestedOutputMode_; }
  int getDroppedFrames() const { return droppedFrames_; }
  int getIteration() const { return iteration_; }
  int getLastShownIteration() const { return shownIteration_; }
  void setAudioGain(float gain) { audioGain_ = gain; }
  float getAudioGain() const { return audioGain_; }
  TheoraFrameQueue* getFrameQueue() { return queue_.get(); }

  // The worker serving this clip (null when none); guarded by the video manager's work mutex.
  TheoraWorkerThread* assignedWorker = nullptr;

private:
  bool readHeaders();
  bool readData();
  void resetDecoder();
  void scanDuration();
  int frameIndexOfGranule(int64_t granule) const;
  // Granules count frames from 1 from stream version 3.2.1 on.
  bool isVersion321() const;
  // Byte offset after the last video page whose frame is below target - 1 (the closest such page);
  // its granule in granuleOut. -1 when none.
  int64_t findPageBefore(int target, int64_t* granuleOut);
  void waitForWorker();
  void queuePage(void* page);

  TheoraVideoManager* manager_;
  TheoraAudioInterfaceFactory* audioFactory_;
  std::unique_ptr<TheoraFrameQueue> queue_;
  TheoraAudioInterface* audio_ = nullptr;
  std::unique_ptr<TheoraDataSource> source_;
  TheoraTimer* timer_ = nullptr;
  std::unique_ptr<TheoraTimer> defaultTimer_;
  CodecState* codec_ = nullptr;

  int droppedFrames_ = 0;
  int theoraHeaders_ = 0;
  int vorbisHeaders_ = 0;
  int frameCount_ = 0;
  std::atomic<float> seekRequest_{-1.0f};
  float duration_ = -1.0f;
  std::string name_ = "error";
  int width_ = 0, height_ = 0, stride_ = 0;
  int subFrameWidth_ = 0, subFrameHeight_ = 0, subFrameX_ = 0, subFrameY_ = 0;
  int numFrames_ = 0;
  int bufferSize_ = 0;
  float audioGain_ = 1.0f;
  int outputMode_ = 2, requestedOutputMode_ = 2;
  bool looping_ = false;
  std::atomic<bool> endOfFile_{false};
  std::atomic<bool> restarted_{false};
  bool loaded_ = false;
  bool refusedPicture_ = false;
  int iteration_ = 0;
  int shownIteration_ = 0;
  float lastAudioTime_ = -1.0f;
  bool audioEnded_ = false;
  bool metAudioGranule_ = false;
  int seekBaseFrame_ = -1;  // the frame before the first packet after a seek's page
  std::mutex audioLock_;
};

}  // namespace mk::theora
