#pragma once

#include <atomic>
#include <cstdint>
#include <list>

namespace mk::theora {

class TheoraVideoClip;

// One decoded picture in a clip's ring.
struct TheoraVideoFrame {
  TheoraVideoFrame(TheoraVideoClip* clip, int bufferSize);
  ~TheoraVideoFrame();
  TheoraVideoFrame(const TheoraVideoFrame&) = delete;
  TheoraVideoFrame& operator=(const TheoraVideoFrame&) = delete;

  TheoraVideoClip* clip;
  uint8_t* buffer = nullptr;  // 128-aligned, zeroed; null when the allocation failed
  int frameNumber = 0;
  int bufferSize = 0;
  float timeToDisplay = 0.0f;
  uint8_t ready = 0;
  uint8_t inUse = 0;
  int iteration = 0;
};

// The frames of a clip in display order, guarded by a spin flag against the decode worker and the
// host, which both use it.
class TheoraFrameQueue {
public:
  explicit TheoraFrameQueue(TheoraVideoClip* clip);
  ~TheoraFrameQueue();
  TheoraFrameQueue(const TheoraFrameQueue&) = delete;
  TheoraFrameQueue& operator=(const TheoraFrameQueue&) = delete;

  // Frees every frame and makes n new ones of bufferSize bytes; false when a buffer could not be
  // allocated (the queue is then empty).
  bool setSize(int n, int bufferSize);
  int getSize();
  // The front frame when it is ready, else null.
  TheoraVideoFrame* getFirstAvailableFrame();
  // Takes the front frame, clears its ready and in-use flags and moves it to the back.
  void pop();
  int getReadyCount();
  // The first frame from the front that is not in use: marked in use, not ready. Null when none.
  TheoraVideoFrame* requestEmptyFrame();
  // Clears ready and in use of every frame.
  void clear();

  void lock();
  void unlock();
  std::list<TheoraVideoFrame*>& frames() { return frames_; }

private:
  void freeFrames();

  std::list<TheoraVideoFrame*> frames_;
  int size_ = 0;
  TheoraVideoClip* clip_;
  std::atomic<int> spin_{1};  // 1 = free
};

}  // namespace mk::theora
