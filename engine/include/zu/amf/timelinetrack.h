#pragma once

// The tracks of a timeline piece. A track is bound to one piece of the scene and keeps its own tick;
// the timeline piece advances every track once per frame and seeks them all together.
//
// The animation track plays clips on a bound actor's animator through two entries, "_timeline_1st"
// and "_timeline_2nd": at every update the first two clips that cover the track's tick (in clip
// order) drive one entry each, with the motion tick of the clip's span and a weight from its ease-in
// and ease-out; an applied clip also sets the actor's visibility and local matrix. Tracks are used
// only through their timeline piece, under the scene's update lock.

#include <cstdint>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packvar.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace zu::amf {

class zuActorPiece;
class zuAnimator;

// Timelines count frames of 2000 ticks (30 a second). A frame value becomes ticks as value x 2000
// truncated toward zero; a value beyond the 32-bit range gives the nearest end of it, NaN gives 0.
int32_t zuTimelineFramesToTicks(float frames);
float zuTimelineTicksToFrames(int32_t ticks);

class zuTimelineTrack : public zuMemoryAllocatable<zuTimelineTrack> {
public:
  virtual ~zuTimelineTrack() = default;
  // Advances the track by `delta` ticks and applies it.
  virtual void update(int32_t delta) = 0;
  // Moves the track to `tick` and applies it there.
  virtual void setTick(int32_t tick) = 0;
  // Binds the piece the track drives; null unbinds.
  virtual void setPiece(zu::sg::zuPiece* piece) = 0;
  // Told before and after a stepped frame of the debug interface.
  virtual void setFrameForward(bool) {}
  // The type of piece the track can be bound to (shown to the tools that edit the bindings).
  virtual const char* pieceType() const = 0;
};

// One span of the track's time that plays a span of a motion. Copies share the motion.
struct zuTimelineAnimationClip {
  int32_t start = 0;       // first tick on the track
  int32_t duration = 0;    // the clip covers start <= t < start + duration
  zuGrab<zu::gfw::zuMotionSource> motion;   // null: the clip only sets visibility and matrix
  int32_t clipBegin = 0;   // motion ticks added to the elapsed time (before the speed)
  int32_t clipEnd = 0;     // end of the played span; 0 or less: the motion's length
  float speed = 0.0f;
  bool loop = false;       // wraps from the end back to loopBegin
  int32_t loopBegin = 0;
  int32_t easeIn = 0;      // ticks over which the weight rises from 0 to 1; 0: none
  int32_t easeOut = 0;     // ticks over which the weight falls to 0 at the clip's end; 0: none
  bool hide = false;
  zu::sg::zuMatrix transform = zu::sg::zuMatrix::identity();
};

class zuTimelineTrackAnimation final : public zuTimelineTrack {
public:
  // A track without clips.
  zuTimelineTrackAnimation();
  // A track of the clips of a "clips" list (anything but a list gives none). A clip whose motion
  // cannot be loaded, and an element that is not a dictionary, is left out with an error line.
  explicit zuTimelineTrackAnimation(const zuPackVar& clips);
  ~zuTimelineTrackAnimation() override;
  zuTimelineTrackAnimation(const zuTimelineTrackAnimation&) = delete;
  zuTimelineTrackAnimation& operator=(const zuTimelineTrackAnimation&) = delete;

  void update(int32_t delta) override;
  void setTick(int32_t tick) override;
  // An actor piece binds the track (the previous actor keeps what was applied to it); any other
  // piece is refused with an error line and leaves the track unbound. Null takes both entries' motions
  // off the bound actor's animator and unbinds.
  void setPiece(zu::sg::zuPiece* piece) override;
  const char* pieceType() const override { return "ActorPiece"; }

  // Appends a clip; the stored clip, valid until the next append.
  zuTimelineAnimationClip* addClip(zuTimelineAnimationClip clip);

  int32_t tick() const { return tick_; }
  zuActorPiece* actor() const { return actor_.get(); }
  const std::vector<zuTimelineAnimationClip>& clips() const { return clips_; }
  static const zuShortName16& firstEntry();
  static const zuShortName16& secondEntry();

private:
  void applyClip_(int32_t t, const zuShortName16& entry, const zuTimelineAnimationClip* clip);
  static void assignMotion_(zuAnimator* animator, const zuShortName16& entry, zu::gfw::zuMotionSource* motion);

  int32_t tick_ = 0;
  // Counted: a track that no binding names any more keeps its actor, which must stay readable. An
  // actor that has left its node is not driven.
  zuGrab<zuActorPiece> actor_;
  std::vector<zuTimelineAnimationClip> clips_;
};

}  // namespace zu::amf
