/*
 * Keeps a clip's decoded pictures in a fixed ring that the decoder fills and the host empties. A
 * frame goes from requestEmptyFrame, which claims it, through the decoder setting ready, to
 * getFirstAvailableFrame and then pop, which recycles it at the back. Frames are reused rather
 * than reallocated until setSize or the destructor frees them.
 */
#include "mkmedia/src/theoraplayer/theoraframequeue.h"

#include "mkmedia/src/theoraplayer/theorabuffer.h"

namespace mk::theora {

TheoraVideoFrame::TheoraVideoFrame(TheoraVideoClip* owner, int size) : clip(owner), bufferSize(size) {
  buffer = allocatePictureBuffer(size, "TheoraVideoFrame", 0);
}

TheoraVideoFrame::~TheoraVideoFrame() { freePictureBuffer(buffer); }

TheoraFrameQueue::TheoraFrameQueue(TheoraVideoClip* clip) : clip_(clip) {}

TheoraFrameQueue::~TheoraFrameQueue() { freeFrames(); }

void TheoraFrameQueue::lock() {
  // exchange returns the old value: 1 means the flag was free and is now taken, 0 means another
  // holder, so spin. It is not recursive: locking twice on one thread hangs.
  while (spin_.exchange(0) == 0) {
  }
}

void TheoraFrameQueue::unlock() { spin_.store(1); }

void TheoraFrameQueue::freeFrames() {
  for (TheoraVideoFrame* f : frames_) delete f;
  frames_.clear();
  size_ = 0;
}

bool TheoraFrameQueue::setSize(int n, int bufferSize) {
  lock();
  freeFrames();
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    auto* frame = new TheoraVideoFrame(clip_, bufferSize);
    if (!frame->buffer) {
      delete frame;
      ok = false;
      break;
    }
    frames_.push_back(frame);
  }
  if (!ok) freeFrames();
  size_ = int(frames_.size());
  unlock();
  return ok;
}

int TheoraFrameQueue::getSize() { return size_; }

TheoraVideoFrame* TheoraFrameQueue::getFirstAvailableFrame() {
  lock();
  // Looks at the front alone, so a later ready frame waits and display order holds.
  TheoraVideoFrame* f = !frames_.empty() && frames_.front()->ready ? frames_.front() : nullptr;
  unlock();
  return f;
}

void TheoraFrameQueue::pop() {
  lock();
  if (!frames_.empty()) {
    TheoraVideoFrame* f = frames_.front();
    frames_.pop_front();
    f->ready = 0;
    f->inUse = 0;
    frames_.push_back(f);
  }
  unlock();
}

int TheoraFrameQueue::getReadyCount() {
  lock();
  int n = 0;
  for (TheoraVideoFrame* f : frames_) n += f->ready ? 1 : 0;
  unlock();
  return n;
}

TheoraVideoFrame* TheoraFrameQueue::requestEmptyFrame() {
  lock();
  TheoraVideoFrame* found = nullptr;
  for (TheoraVideoFrame* f : frames_) {
    if (!f->inUse) {
      f->inUse = 1;
      f->ready = 0;
      found = f;
      break;
    }
  }
  unlock();
  return found;
}

void TheoraFrameQueue::clear() {
  lock();
  for (TheoraVideoFrame* f : frames_) {
    f->ready = 0;
    f->inUse = 0;
  }
  unlock();
}

}  // namespace mk::theora
