#pragma once

// The cuts of a cut-scene and the clock that walks them. A cut-scene's time line counts frames at 30
// frames a second (2000 ticks a frame at 60000 ticks a second); its cuts follow each other on it
// without gaps from frame 0, and each cut plays the clip frames startFrame to endFrame of its actors'
// clips. A cut-scene whose last cut ends at frame N lasts (N + 1) x 2000 ticks.
//
// The clock keeps the cut-scene's tick in 32 bits and never wraps it by overflow: sums are made in
// 64 bits; without repeat the tick stops at INT32_MAX (the sampled tick is the last one anyway), with
// repeat a sum past INT32_MAX comes back as duration + (sum mod duration) (as sum mod duration when
// that does not fit), which samples the same tick and counts as a new loop.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zu/pack/packfile.h"
#include "zu/sg/transformpiece.h"

namespace zu::cs {

inline constexpr int32_t kCutSceneFramesPerSecond = 30;
inline constexpr int32_t kCutSceneTicksPerSecond = 60000;

struct zuCutSceneCut {
  zuShortName16 name;       // "c00", "c01", ...: the name the cut's clips are bound under
  int32_t startFrame = 0;   // clip frame where the cut begins
  int32_t endFrame = 0;     // clip frame where it ends
  int32_t firstFrame = 0;   // the cut's first frame on the cut-scene's time line
  int32_t lastFrame = 0;    // firstFrame + endFrame - startFrame
  std::vector<zu::sg::zuMatrix> matrices;   // per actor: its local matrix during the cut
  std::vector<uint8_t> active;              // per actor: 1 when the cut names it
};

namespace zuCutSceneClock {

// The duration of cuts whose last one ends at `lastFrame`, in ticks (64 bits: a caller checks the
// 32-bit range).
inline int64_t durationOf(int64_t lastFrame) { return (lastFrame + 1) * (kCutSceneTicksPerSecond / kCutSceneFramesPerSecond); }

// The tick after `delta` more ticks. `wrapped` (may be null) is set when a repeating cut-scene's sum
// ran past INT32_MAX and was folded back.
inline int32_t advance(int32_t tick, int32_t delta, int32_t duration, bool repeat, bool* wrapped) {
  const int64_t sum = int64_t(tick) + delta;
  if (wrapped) *wrapped = false;
  if (sum > INT32_MAX) {
    if (!repeat || duration <= 0) return INT32_MAX;
    if (wrapped) *wrapped = true;
    const int64_t folded = duration + sum % duration;
    // A duration above half the range folds into the first loop instead.
    return int32_t(folded > INT32_MAX ? sum % duration : folded);
  }
  return sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

// The tick the cut-scene shows: within the duration, repeating or not yet at the end; else the last.
inline int32_t sample(int32_t tick, int32_t duration, bool repeat) {
  if (duration <= 0) return 0;
  return repeat || tick < duration ? tick % duration : duration - 1;
}

// How many times a repeating cut-scene has run through at `tick`; 0 without repeat.
inline int32_t loopOf(int32_t tick, int32_t duration, bool repeat) {
  return repeat && duration > 0 ? tick / duration : 0;
}

// The time-line frame of a sampled tick (the product in 64 bits).
inline int32_t frameOf(int32_t sampled) {
  return int32_t(int64_t(kCutSceneFramesPerSecond) * sampled / kCutSceneTicksPerSecond);
}

// The tick of a cut's clips at the sampled tick: the time since the cut began added to the clip's
// start frame.
inline int32_t clipTick(int32_t sampled, const zuCutSceneCut& cut) {
  constexpr int64_t frameTicks = kCutSceneTicksPerSecond / kCutSceneFramesPerSecond;
  const int64_t t = int64_t(sampled) + int64_t(cut.startFrame) * frameTicks - int64_t(cut.firstFrame) * frameTicks;
  return t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : int32_t(t);
}

// The index of the first cut that has not ended before `frame` (the last cut for a frame past them
// all); -1 without cuts.
inline int32_t findCut(const std::vector<zuCutSceneCut>& cuts, int32_t frame) {
  if (cuts.empty()) return -1;
  const auto found = std::lower_bound(cuts.begin(), cuts.end(), frame,
                                      [](const zuCutSceneCut& c, int32_t f) { return c.lastFrame < f; });
  return found == cuts.end() ? int32_t(cuts.size()) - 1 : int32_t(found - cuts.begin());
}

}  // namespace zuCutSceneClock

}  // namespace zu::cs
