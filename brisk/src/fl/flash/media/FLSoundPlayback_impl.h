#pragma once

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"
#include "brisk/src/fw/app/SoundHandle.h"

namespace brisk::fl::flash::media {

// A sound an FL object plays, as the sound manager watches it: it has ended when it has no handle,
// no sound object, or the sound object is no longer active.
class FLSoundPlayback_impl : public events::FLEventDispatcher_impl {
public:
  bool hasEnded() const;

  flcore::fl_shared_ptr<fw::SoundHandle> handle;
};

}  // namespace brisk::fl::flash::media
