#pragma once

// The cut-scene piece ("cutscene"): plays an authored cut-scene, a fixed cast of actors loaded from
// model files and a sequence of cuts on one time line. Each cut places every actor by a matrix, shows
// or hides it, and plays a timeline on it through the actor's timeline player (which drives the
// actor's animator). The piece lives on a transform node of its own, named "cutscene", whose children
// are the actor nodes; the scene-graph piece calls update once per frame for every cut-scene piece
// that has a node.
//
// Made from a cut-scene file (zu/cs/cutscenefile.h) by createCutSceneNode. A fresh cut-scene enters
// its first cut at tick 0 on its first update without advancing; afterwards its tick grows by the
// frame delta while it is not paused. Without repeat it then stays on its last tick; with repeat it
// wraps and enters the cut again at each wrap. Placement, hide state and clip ticks are applied on
// every update, so a paused cut-scene still holds its actors where its tick says.
//
// The piece holds a reference of each of its actors; an actor whose node has left the cut-scene is
// skipped. Everything runs on the render thread, inside the scene's update. The game's build
// (TOV_RODUVA) reads no cut-scene files: there the piece is never loaded and has no cuts.

#include <cstdint>
#include <vector>

#include "zu/cs/cutscenecuts.h"
#include "zu/foundation/internedstring.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::amf {
class zuActorPiece;
}

namespace zu::cs {

class zuCutScenePiece : public zu::sg::zuMatterTrait<zuCutScenePiece, zu::sg::zuPiece> {
public:
  using Cut = zuCutSceneCut;

  zuCutScenePiece();
  ~zuCutScenePiece() override;
  static zuGrab<zuCutScenePiece> create();

#if !defined(TOV_RODUVA)
  // A transform node "cutscene" with a cut-scene piece loaded from `path` (the file is `path` +
  // ".zpk"), its uid the file name up to its first '.'; null when the load fails (everything it made
  // is released).
  static zuGrab<zu::sg::zuNode> createCutSceneNode(const char* path);
  // Loads the cast (under the piece's node, in cast order) and the cuts: a zuCutSceneLoadResult.
  int32_t load(const char* path);
#endif

  // Lets the actors go before the piece leaves its node.
  void destroy() override;

  // One frame of `delta` ticks.
  void update(int32_t delta);
  // Jumps: the next update enters the cut of `tick` again (actors placed, clips restarted).
  void setCurrentTick(int32_t tick);
  // (lastFrame of the last cut + 1) x 2000 ticks; 0 (asserted) without cuts.
  int32_t durationTick() const;

  int32_t currentTick() const { return currentTick_; }
  int32_t currentCut() const { return currentCut_; }
  int32_t framesPerSecond() const { return framesPerSecond_; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  bool isRepeat() const { return repeat_; }
  void setRepeat(bool repeat) { repeat_ = repeat; }
  // Hidden: without a node, or its node is inactive. Hiding clears the node's active flag.
  bool isHide() const;
  void setHide(bool hide);
  const zuInternedString& filename() const { return filename_; }
  const std::vector<Cut>& cuts() const { return cuts_; }
  // In cast order; an empty slot is null.
  const std::vector<zuGrab<zu::amf::zuActorPiece>>& actors() const { return actors_; }

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  void release_();
  // Restarts the actors' movies and caches, places them and starts the cut's clips.
  void enterCut_(const Cut& cut);

  int32_t framesPerSecond_ = kCutSceneFramesPerSecond;
  std::vector<zuGrab<zu::amf::zuActorPiece>> actors_;
  std::vector<Cut> cuts_;
  int32_t currentTick_ = 0;
  int32_t currentCut_ = -1;
  bool paused_ = false;
  bool repeat_ = false;
  bool tickSetPending_ = false;
  zuInternedString filename_;
};

}  // namespace zu::cs
