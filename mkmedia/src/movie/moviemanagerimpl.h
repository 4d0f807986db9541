/*
 * Declares the manager behind the public movie interface, along with the task codes its clips
 * post. Clips append tasks through postTask, and update() hands them back to the clips in the
 * order they were posted. The ring has no lock, so posting and update() belong on the same thread.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mkmedia/moviemanager.h"

namespace mk::theora {
class TheoraVideoManager;
}

namespace mk::movie {

class MovieClip;

// Each code decides how the 32-bit argument is read: as float bits for seek, speed, gain and
// update, as an integer for the queue size, and as a low-byte flag for auto-restart. Others ignore
// it.
enum MovieTask : int32_t {
  TASK_COMMON_SESSION = 0,
  TASK_LOAD_MOVIE = 1,
  TASK_UPDATE_MOVIE = 2,
  TASK_TEXTURE_UPDATED = 3,
  TASK_TRANSFER_FRAME = 4,
  TASK_POP_FRAME = 5,
  TASK_PLAY_MOVIE = 6,
  TASK_STOP_MOVIE = 7,
  TASK_PAUSE_MOVIE = 8,
  TASK_RESTART_MOVIE = 9,
  TASK_SEEK_TIME = 10,
  TASK_SET_PLAYBACKSPEED = 11,
  TASK_GET_PLAYBACKSPEED = 12,
  TASK_SET_AUDIOGAIN = 13,
  TASK_GET_AUDIOGAIN = 14,
  TASK_SET_AUDIOINTERFACE = 15,
  TASK_GET_AUDIOINTERFACE = 16,
  TASK_SET_FRAMEQUEUESIZE = 17,
  TASK_GET_FRAMEQUEUESIZE = 18,
  TASK_SET_AUTORESTART = 19,
  TASK_GET_FPS = 20,
  TASK_GET_READYFRAMES = 21,
  TASK_GET_PROGRESSRATE = 22,
  TASK_GET_PAUSE = 23,
  TASK_GET_DONE = 24,
  TASK_SWITCH_PRAY_PAUSE = 25,
  TASK_SWITCH_PRAY_STOP = 26,
  TASK_DELETE_THREAD = 27,
};

// The movie manager: owns the video manager (decode and conversion threads), the clips and a ring
// of pending clip tasks that update() drains on the host's frame thread.
class MovieManagerImpl : public MovieManager {
public:
  // Both ring positions wrap at this count, so it must fit the 16-bit indexes.
  static constexpr int kTaskSlots = 30;

  MovieManagerImpl();
  ~MovieManagerImpl() override;
  // Stops and joins the decode and conversion threads; no clip decodes afterwards.
  void endThreads();

  int lookupDeviceMode(const char* model, const char* deviceCode, const char* thirdName) override;
  // Takes effect only for later loads that pass kMovieUseDefaultFlags; existing clips keep their
  // settings.
  void setDefaultOutputMode(int flags) override { defaultFlags_ = flags; }
  int getDefaultOutputMode() override { return defaultFlags_; }
  IMovieClip* load(const char* path, int flags, int frameCount) override;
  IMovieClip* loadFromMemory(const char* name, const void* data, int length, int flags, int frameCount) override;
  void release(IMovieClip*& clip) override;
  void update(float seconds) override;
  void setDataCallbacks(const MovieDataCallbacks* callbacks) override;
  void requestShutdown() override { stopRequested_ = true; }

  // Appends a task; a full ring drops it (at most 29 wait).
  void postTask(int32_t command, int32_t clipIndex, uint32_t argument);
  void postTaskFloat(int32_t command, int32_t clipIndex, float argument);
  // Counts tasks posted but not yet taken out; the one being dispatched is already excluded.
  int pendingTasks() const { return pending_; }
  std::shared_ptr<MovieDataCallbacks> dataCallbacks() const { return callbacks_; }
  mk::theora::TheoraVideoManager* videoManager() { return video_.get(); }
  // Entries can be null after a release, so check each one; the position equals the clip's index.
  const std::vector<MovieClip*>& clips() const { return clips_; }

private:
  struct Task {
    int32_t command = 0;
    int32_t clipIndex = 0;
    uint32_t argument = 0;
  };
  MovieClip* createClip(LoadMovieOption option);
  void drain();
  void dispatch(const Task& task);
  void destroyClip(MovieClip* clip);

  // Equal positions mean an empty ring. write_ is the next slot to fill and read_ the next to run.
  uint16_t read_ = 0, write_ = 0, pending_ = 0;
  Task tasks_[kTaskSlots];
  int defaultFlags_ = 0;
  std::shared_ptr<MovieDataCallbacks> callbacks_;
  std::unique_ptr<mk::theora::TheoraVideoManager> video_;
  // Owning raw pointers: each clip must go through destroyClip, because erasing an entry would
  // leak it and shift the indexes of those after it.
  std::vector<MovieClip*> clips_;
  bool stopRequested_ = false;
};

}  // namespace mk::movie
