#pragma once

// The clip instances of the timeline player: what starting, updating, ending and stopping a clip of
// each kind does to the bound pieces and to the instance's services. Instances live in blocks of the
// player's own (kept for the next clips, so a running timeline allocates nothing once warm).

#include <cstdint>

#include "zu/sg/transformpiece.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tml/timelinesource.h"

class zuPackWriter;

namespace zu::tml {

// What the player reads of a source and its clips.
inline zuTimelineData* timelineDataOf(const zuTimelineSource* source) { return source ? source->data() : nullptr; }
inline float timeScaleOf(const zuTimelineSource* source) { return source ? source->deltaTimeScale() : 1.0f; }

// The clip as its kind's class, or null when it is not one.
template <class T>
const T* clipAs(const zuTimelineClip* clip) {
  return zuTimelineClip::cast<T>(clip);
}

// Ticks as 32 bits: saturated at both ends, NaN as 0 (never undefined behaviour).
int32_t zuSaturateTicks(double ticks);

struct zuTimelinePlayer::ClipInstanceArgs {
  zuTimelinePlayer* player = nullptr;
  PlayRecord* record = nullptr;
  TrackBinding* track = nullptr;          // may be null for kinds that need none
  const zuTimelineClip* data = nullptr;
  int32_t clipIndex = -1;
  int32_t blendTick = 0;                  // motions only
  float timeScale = 1.0f;                 // motions only
};

class zuTimelinePlayer::ClipInstance {
public:
  explicit ClipInstance(const ClipInstanceArgs& args);
  virtual ~ClipInstance() = default;
  ClipInstance(const ClipInstance&) = delete;
  ClipInstance& operator=(const ClipInstance&) = delete;

  // The record is stopped, replaced or seeked backwards.
  virtual void stop(int32_t blend) {
    (void)blend;
    end();
  }
  // Frame relative to the clip's first frame.
  virtual void update(int32_t frame) { (void)frame; }
  // The clip's span has passed.
  virtual void end() {}
  // The kind's own keys of the dump.
  virtual void dump(zuPackWriter& writer) { (void)writer; }

  // The kind tag and the keys every instance writes, then the kind's own.
  void writeCommon(zuPackWriter& writer, int32_t currentTick, int32_t lastExecuteFrame);

  const zuTimelineClip* clip() const { return clip_; }
  int32_t clipIndex() const { return clipIndex_; }
  TrackBinding* track() const { return track_; }

protected:
  zuTimelinePlayer* player_;
  TrackBinding* track_;
  const zuTimelineClip* clip_;
  int32_t clipIndex_ = -1;
};

// The largest instance; every block the player keeps has this size.
constexpr size_t kClipInstanceBlock = 96;

// Starts the clip by its kind on the frame `frame` (before wrapping). Returns the instance to keep in
// the record's active list, or null when the kind keeps none (its start work done) or did not start.
zuTimelinePlayer::ClipInstance* zuStartClipInstance(const zuTimelinePlayer::ClipInstanceArgs& args, int32_t frame);

// The matrix of scale, then rotation about X, Y and Z (degrees), then translation (row vectors).
zu::sg::zuMatrix zuMakeSrtMatrix(const zuVector& scale, const zuVector& degrees, const zuVector& position);

}  // namespace zu::tml
