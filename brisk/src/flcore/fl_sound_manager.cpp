#include "brisk/src/flcore/fl_sound_manager.h"

#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fl::flash::media {

bool FLSoundPlayback_impl::hasEnded() const { return !handle || !handle->sound || !handle->sound->isActive(); }

}  // namespace brisk::fl::flash::media

namespace brisk::flcore {

namespace event_type = fl::flash::events::event_type;

fl_sound_manager_impl::fl_sound_manager_impl()
    : soundCompleteEvent_(fl_make_shared<fl::flash::events::FLEvent_impl>(event_type::soundComplete)) {
  fl::fl_trace_line("Initialized fl_sound_manager");
}

fl_sound_manager_impl::~fl_sound_manager_impl() {
  fl::fl_trace_line("Finalized fl_sound_manager");
  soundCompleteEvent_.reset();
  incomingSounds_.clear();
  sounds_.clear();
}

void fl_sound_manager_impl::handIn(const fl_shared_ptr<Playback>& playback) { incomingSounds_.push_back(playback); }

std::list<fl_shared_ptr<fl_sound_manager_impl::Playback>>::iterator fl_sound_manager_impl::merge() {
  const auto first = incomingSounds_.begin();
  if (first == incomingSounds_.end()) return sounds_.end();
  sounds_.splice(sounds_.end(), incomingSounds_);
  return first;  // splice keeps iterators valid; it now points into sounds_
}

void fl_sound_manager_impl::update() {
  merge();
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    Playback& playback = **it;
    if (!playback.hasEnded()) {
      ++it;
      continue;
    }
    if (playback.hasListener(event_type::soundComplete)) {
      // A listener that throws leaves the playback watched; a later update sends it again.
      playback.dispatch(soundCompleteEvent_);
    }
    it = sounds_.erase(it);
  }
}

void fl_sound_manager_impl::dispose() {
  fl::fl_trace_line("fl_sound_manager_impl::dispose()");
  disposed_ = true;
  for (const auto& playback : sounds_)
    if (playback->handle) playback->handle->stopFlSound(kDisposeFadeSeconds);
}

void fl_sound_manager_impl::drain() {
  // A sound handed in after dispose is faded too, so disposal never waits on a looping sound.
  for (auto it = merge(); disposed_ && it != sounds_.end(); ++it)
    if ((*it)->handle) (*it)->handle->stopFlSound(kDisposeFadeSeconds);
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    if ((*it)->hasEnded())
      it = sounds_.erase(it);
    else
      ++it;
  }
}

}  // namespace brisk::flcore
