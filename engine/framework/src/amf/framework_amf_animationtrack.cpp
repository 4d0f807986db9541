/*
 * Plays timeline clips on an actor by turning the track's tick into a motion position and a weight
 * for the actor's animator. The constructor reads the clips from a pack list, and setPiece chooses
 * the actor they drive. An update picks up to two clips and hands them to applyClip_, which keeps
 * two named animator entries registered, playing, seeked and weighted. Those values are only
 * recorded on the animator's nodes and show once the animator itself is updated. Times are in
 * ticks, 60000 to a second.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/timelinetrack.h"
#include "zu/foundation/log.h"
#include "zu/pack/key.h"

namespace zu::amf {

using zu::gfw::zuMotionSource;

namespace {

constexpr int32_t kTicksPerFrame = 2000;

int32_t saturate(double value) {
  // NaN differs from itself and becomes 0. The limits are tested before the cast because
  // converting an out-of-range double to int32_t is undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

zuShortName16 shortName(const char* text) {
  zuShortName16 name;
  name.assign(text);
  return name;
}

int32_t frames(const zuPackVar& dict, const char* key) {
  return zuTimelineFramesToTicks(dict.find(zuKey(key)).toFloat(0.0f));
}

bool covers(const zuTimelineAnimationClip& clip, int32_t tick) {
  // The span is half open: start 2000 with duration 4000 covers 2000 to 5999. The end is summed in
  // 64 bits because it can pass the int32_t range.
  return clip.start <= tick && int64_t(tick) < int64_t(clip.start) + clip.duration;
}

// The clip's ease weight after `elapsed` track ticks.
float clipWeight(const zuTimelineAnimationClip& clip, int32_t elapsed) {
  const float e = float(elapsed);
  float in = 1.0f, out = 1.0f;
  if (clip.easeIn > 0) in = std::max(std::min(e / float(clip.easeIn), 1.0f), 0.0f);
  if (clip.easeOut > 0) {
    // Before the ease-out begins, intoEnd is negative and the clamp gives 1. With duration 20000
    // and easeOut 4000, elapsed 18000 gives intoEnd 2000 and a weight of 0.5.
    const float intoEnd = e - float(int64_t(clip.duration) - clip.easeOut);
    out = std::max(std::min(1.0f - intoEnd / float(clip.easeOut), 1.0f), 0.0f);
  }
  return in <= out ? in : out;
}

// The motion tick of the clip at track tick t: the elapsed ticks as seconds in double precision,
// scaled by the speed in float, back to ticks; at or past the span's end it wraps into the loop or
// holds the last frame before the end.
int32_t motionTick(const zuTimelineAnimationClip& clip, int32_t t) {
  // clipBegin is added before the speed is applied, so it is scaled too: clipBegin 4000 at speed 2
  // starts the motion near tick 8000.
  const double elapsed = double(int64_t(t) - clip.start + clip.clipBegin);
  const float seconds = float(elapsed * (1.0 / 60000.0));
  int64_t local = saturate(double(seconds * clip.speed * 60000.0f));
  const int64_t end = clip.clipEnd > 0 ? clip.clipEnd : clip.motion->durationTick();
  // With end 20000 and loopBegin 8000, a local tick of 25000 wraps to 8000 + 5000 % 12000 = 13000.
  // Without the loop it holds at 18000.
  if (local >= end) {
    // A loop that starts at or after the end has nothing to wrap into: it holds like a clip that
    // does not loop.
    if (clip.loop && clip.loopBegin < end)
      local = clip.loopBegin + (local - end) % (end - clip.loopBegin);
    else
      local = end - kTicksPerFrame;
  }
  return saturate(double(local));
}

}  // namespace

int32_t zuTimelineFramesToTicks(float value) { return saturate(double(value * 2000.0f)); }

float zuTimelineTicksToFrames(int32_t ticks) { return float(ticks) * 0.0005f; }

const zuShortName16& zuTimelineTrackAnimation::firstEntry() {
  static const zuShortName16 name = shortName("_timeline_1st");
  return name;
}

const zuShortName16& zuTimelineTrackAnimation::secondEntry() {
  static const zuShortName16 name = shortName("_timeline_2nd");
  return name;
}

zuTimelineTrackAnimation::zuTimelineTrackAnimation() = default;

zuTimelineTrackAnimation::zuTimelineTrackAnimation(const zuPackVar& list) {
  if (!list.isList()) return;
  bool speedWarned = false;
  for (zuPackVar e = list.begin(); e.isok(); e = e.next()) {
    if (!e.isDict()) {
      zuLogError("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> clip entry is not a dictionary; left out\n");
      continue;
    }
    zuTimelineAnimationClip clip;
    const char* source = e.find(zuKey("source")).toString("");
    // A clip without a source is kept with no motion and still sets the actor's hide flag and
    // matrix. A source that fails to load drops the whole clip.
    if (source && *source) {
      clip.motion = zuMotionSource::load(source);
      if (!clip.motion) {
        zuLogError("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> Failed to load motion clip [%s]\n", source);
        continue;
      }
    }
    clip.start = frames(e, "frame");
    clip.duration = frames(e, "duration");
    clip.clipBegin = frames(e, "clip_begin");
    clip.clipEnd = frames(e, "clip_end");
    const zuPackVar speed = e.find(zuKey("speed_multiplier"));
    clip.speed = speed.toFloat(0.0f);
    if (!speed.isok() && !speedWarned) {
      // Such a clip keeps its motion at tick 0, which is rarely what was meant.
      zuLogWarn("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> clip without \"speed_multiplier\" plays at "
                "speed 0 [%s]\n", source ? source : "");
      speedWarned = true;
    }
    clip.loop = e.find(zuKey("loop")).toBool(false);
    clip.loopBegin = frames(e, "loop_begin");
    clip.easeIn = frames(e, "ease_in_duration");
    clip.easeOut = frames(e, "ease_out_duration");
    clip.hide = e.find(zuKey("hide")).toBool(false);
    // Up to 16 numbers over the identity, so a short list keeps the identity's remaining elements.
    const zuPackVar transform = e.find(zuKey("transform"));
    if (transform.isok()) transform.copyTo(clip.transform.m, 0, 16);
    clips_.push_back(std::move(clip));
  }
}

zuTimelineTrackAnimation::~zuTimelineTrackAnimation() { setPiece(nullptr); }

zuTimelineAnimationClip* zuTimelineTrackAnimation::addClip(zuTimelineAnimationClip clip) {
  clips_.push_back(std::move(clip));
  return &clips_.back();
}

void zuTimelineTrackAnimation::update(int32_t delta) {
  const int32_t newTick = saturate(double(tick_) + double(delta));
  if (actor_ && actor_->owner()) {
    // The first two clips in clip order that cover the tick before the step; any further ones are
    // left out.
    const zuTimelineAnimationClip* active[2] = {nullptr, nullptr};
    int found = 0;
    for (const zuTimelineAnimationClip& c : clips_)
      if (found < 2 && covers(c, tick_)) active[found++] = &c;
    // Clips are chosen at the old tick but posed at the new one: with tick_ 1000 and a step of
    // 2000, a clip ending at 2000 is still applied, at 3000. A null clip is passed on too, so that
    // its entry gets stopped.
    applyClip_(newTick, firstEntry(), active[0]);
    applyClip_(newTick, secondEntry(), active[1]);
  }
  tick_ = newTick;
}

void zuTimelineTrackAnimation::setTick(int32_t tick) {
  tick_ = tick;
  update(0);
}

void zuTimelineTrackAnimation::setPiece(zu::sg::zuPiece* piece) {
  if (piece) {
    zuActorPiece* actor = zu::sg::zuMatter::cast<zuActorPiece>(piece);
    if (!actor)
      zuLogError("zuTimelineTrackAnimation::setPiece >> Failed to set piece as an actor piece [%s]\n", piece->path().str());
    actor_ = actor;
    return;
  }
  if (actor_) {
    // Registering a null motion makes the animator erase the entry and stop its nodes. This needs
    // the old actor, so it comes before actor_ is cleared.
    if (zuAnimator* animator = actor_->getAnimator(false)) {
      assignMotion_(animator, firstEntry(), nullptr);
      assignMotion_(animator, secondEntry(), nullptr);
    }
  }
  actor_ = nullptr;
}

void zuTimelineTrackAnimation::applyClip_(int32_t t, const zuShortName16& entry, const zuTimelineAnimationClip* clip) {
  zuAnimator* animator = actor_->getAnimator(true);
  if (clip) {
    // The second entry is applied after the first, so with two active clips its hide flag and
    // matrix are the ones that stay.
    actor_->setHide(clip->hide);
    actor_->setLocalMatrix(clip->transform);
  }
  if (!clip || !clip->motion) {
    if (animator) {
      zuAnimator::StopRequest stop;
      stop.name = entry;
      stop.blendTicks = 0;
      stop.fade = true;
      animator->stopMotion(stop);
      animator->setBlendRate(entry, 0.0f);
    }
    return;
  }
  if (!animator) return;
  const zuGrab<zuAnimator::MotionEntry> assigned = animator->findMotion(entry);
  if (!assigned || assigned->source.get() != clip->motion.get()) assignMotion_(animator, entry, clip->motion.get());
  // Play comes before the seek and the weight because both act on nodes that already exist. The
  // new node starts at full weight, and setBlendRate then switches it to the custom mode.
  if (animator->getMotionStatus(entry) == zuAnimator::STOP) animator->playMotion(entry, 0, -1.0f, 1.0f);
  animator->seekMotion(entry, motionTick(*clip, t), 0);
  animator->setBlendRate(entry, clipWeight(*clip, saturate(double(t) - double(clip->start))));
}

void zuTimelineTrackAnimation::assignMotion_(zuAnimator* animator, const zuShortName16& entry, zuMotionSource* motion) {
  zuAnimator::MotionDesc desc;
  desc.source = motion;
  desc.startTick = 0;
  desc.duration = zuAnimator::kWholeSource;
  desc.repeat = -1;
  animator->registerMotion(entry, desc);
}

}  // namespace zu::amf
