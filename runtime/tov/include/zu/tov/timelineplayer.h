#pragma once

// Timelines for the host. A `tov::TimelinePlayer*` is the engine's timeline player piece itself: the
// host binds loaded timeline sources to names on it, then plays, seeks, stops and queries them by
// name. Every name becomes the engine's 16-byte short name: up to 15 characters it stays whole
// (zero-padded); a longer name keeps its first 13 characters, a zero byte and the CRC-16 of the whole
// name, so two long names that agree in both are one timeline. A `tov::TimelineSource*` is the
// resource handle of a loaded timeline file (kind 13).
//
// Every player operation takes the player's own lock; the notify handler runs inside the player's
// update (on the render thread, within the frame), where it may query the player but must not play,
// stop, seek, bind or replace the handler.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/callback.h"
#include "zu/tov/matter.h"
#include "zu/tov/notify.h"
#include "zu/tov/tov.h"

namespace zu::tml {
struct zuNotifyRecord;
}

// A timeline's play state.
enum tovMotionStatus : uint8_t {
  tovMOTION_STATUS_NONE = 0,         // nothing plays under the name
  tovMOTION_STATUS_PLAYING = 1,
  tovMOTION_STATUS_BLENDING = 2,     // still blending from the timeline played before it
  tovMOTION_STATUS_FINISHED = 254,   // a timeline that does not repeat has run past its end
};

namespace tov {

class Animator;

// The resource handle of a timeline source, as the class API takes it.
class TimelineSource {
public:
  TimelineSource() = delete;
  TimelineSource(const TimelineSource&) = delete;
  TimelineSource& operator=(const TimelineSource&) = delete;

  static TimelineSource* castTo(tovHandleData* handle) { return reinterpret_cast<TimelineSource*>(handle); }
  tovHandleData* handle() { return reinterpret_cast<tovHandleData*>(this); }
};

// What the host's notify handler receives with each event of a notify clip. It lives on the stack of
// the player's update and is valid only during the call; the parameter has no memory block behind it.
struct NotifyCallbackArgs {
  const zu::tml::zuNotifyRecord* record;   // the engine player's own record of the event
  PackVar param;                           // the clip's parameter value; empty when it has none
  int32_t frame;                           // frames since the clip's first frame
  int32_t duration;                        // the clip's length in frames
};

using NotifyHandlerSignature = void(NotifyEvent event, const NotifyCallbackArgs& args);

class TimelinePlayer : public Piece {
public:
#ifndef TOV_RODUVA
  // A new player on the owner node, held by the node (not by the caller).
  ZU_API static TimelinePlayer* createTimelinePlayer(Node* owner);
#endif

  // Binds the source's timeline to the name (the player holds it). A null source, or a handle that
  // holds no timeline source, removes the name's binding.
  ZU_API void bindTimeline(const char* name, TimelineSource* source);
  // Stops what plays and starts the timeline bound to the name, its motions blending in over `blend`
  // ticks: its play id, 0 when the name is not bound.
  ZU_API int32_t playTimeline(const char* name, Tick blend);
  // The timeline of the name jumps to the tick at the player's next update.
  ZU_API void setCurrentTick(const char* name, Tick tick);
  // The zero tick when nothing plays under the name.
  ZU_API Tick getCurrentTick(const char* name);
  // The "motionLayerId" of the source bound to the name; -1 when none is bound.
  ZU_API int32_t getMotionLayerId(const char* name);
  ZU_API tovMotionStatus getTimelineStatus(const char* name);
  ZU_API void stopTimeline(const char* name);
  ZU_API void stopTimelineAll();
#ifndef TOV_RODUVA
  ZU_API bool isAnyTimelinePlaying();
#endif
  // The numbered triggers of the timeline playing under the name, which release its loop clips;
  // trigger 0 is never set. Nothing (false) when nothing plays under the name.
  ZU_API void setTrigger(const char* name, int32_t id);
  ZU_API void resetTrigger(const char* name, int32_t id);
  ZU_API bool hasTrigger(const char* name, int32_t id);
  // Stops every timeline, then installs the handler; an empty callback removes it.
  ZU_API void setNotifyHandler(const zuCallback<NotifyHandlerSignature>& handler);
  // From now on timelines played start no sound clips / no effect clips.
  ZU_API void disableSoundClip();
  ZU_API void disableEffectClip();
  // The first animator on the player's node, or null.
  ZU_API Animator* getAnimator();
  // Applies the playing timelines again without advancing time: the player, then the node's first
  // animator, are updated by zero ticks.
  ZU_API void update();
};

}  // namespace tov

// Notify clips of a loaded timeline source. Both log "<TimelineSource::foreachNotifyClip()> target is
// null" and do nothing when the handle holds no timeline source.
// Appends a notify clip over the whole timeline, its parameter a copy of the pack value at the cursor.
ZU_API void tovTimelineSource_addNotifyClip(tovHandleData* handle, const void* packed);
// Calls the callback with each notify clip's {"frame", "duration", "param"} dictionary, in clip order,
// until it answers non-zero.
ZU_API void tovTimelineSource_foreachNotifyClip(tovHandleData* handle, const zuCallback<int(tov::PackVar)>& callback);
