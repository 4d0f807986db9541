#pragma once

#include <list>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"
#include "brisk/src/fl/flash/media/FLSoundPlayback_impl.h"

namespace brisk::flcore {

// Watches the sounds FL objects play. Once per frame it sends "soundComplete" to every playback
// whose sound ended and forgets it; at disposal it fades every sound out and forgets the playbacks
// as their sounds end. Everything runs on the FL update thread.
class fl_sound_manager_impl : public fl_unique_base {
public:
  using Playback = fl::flash::media::FLSoundPlayback_impl;

  // The fade every sound gets at disposal, in seconds.
  static constexpr float kDisposeFadeSeconds = 0.1f;

  fl_sound_manager_impl();
  ~fl_sound_manager_impl() override;

  // The playback is watched from the next update or drain on.
  void handIn(const fl_shared_ptr<Playback>& playback);
  void update();
  // Fades out every watched sound that still plays; sends nothing and forgets nothing.
  void dispose();
  // Forgets the playbacks whose sounds ended, without events.
  void drain();
  // Nothing is watched or waiting (disposal waits for this).
  bool empty() const { return sounds_.empty() && incomingSounds_.empty(); }

private:
  // Moves the handed-in playbacks to the end of the watched list; the first moved one, or end().
  std::list<fl_shared_ptr<Playback>>::iterator merge();

  std::list<fl_shared_ptr<Playback>> sounds_;
  std::list<fl_shared_ptr<Playback>> incomingSounds_;
  fl_shared_ptr<fl::flash::events::FLEvent_impl> soundCompleteEvent_;
  bool disposed_ = false;
};

}  // namespace brisk::flcore
