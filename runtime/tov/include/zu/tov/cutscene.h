#pragma once

// Cut-scenes as the host sees them. A `tov::CutScene2*` is the engine's cut-scene piece itself: it
// plays a cut-scene file on the "cutscene" node that owns it and on the actors and cameras below
// that node. Hosts reach one through a ".zucutscene" load (kind 4) or the scene graph; none of these
// calls grabs or releases the cut-scene it is called on.
//
// Calls are made on the render thread inside behaviour hooks, or while the host holds the instance's
// frame lock. A seek takes effect at the cut-scene's next update. Without a node (or a transform on
// it) the cut-scene reads as hidden with the identity matrix, and hiding or placing it does nothing.
// The TOV_RODUVA build reads no cut-scene files: its cut-scenes have no cuts and last 0 ticks.

#include <memory>

#include "zu/foundation/api.h"
#include "zu/foundation/array.h"
#include "zu/tov/matter.h"

namespace tov {

class Actor2;
class Camera2;

class CutScene2 : public Piece {
public:
  // The cut-scene file's name; "" when none.
  ZU_API const char* filename() const;

  ZU_API Tick currentTick() const;
  // Stored at once; the next update enters the cut of that tick again (actors placed, clips restarted).
  ZU_API void setCurrentTick(Tick tick);
  // (the last frame of the last cut + 1) x 2000 ticks; 0 without cuts.
  ZU_API Tick durationTick() const;

  ZU_API bool isPaused() const;
  ZU_API void setPaused(bool paused);
  ZU_API bool isRepeat() const;
  ZU_API void setRepeat(bool repeat);
  // Hiding makes the node inactive, and with it everything the cut-scene shows.
  ZU_API bool isHide() const;
  ZU_API void setHide(bool hide);

  // The world matrix of the node's transform; setting it derives the local matrix from the parent.
  ZU_API Matrix matrix() const;
  ZU_API void setMatrix(const Matrix& m);

  // Every actor, and every camera, on the node's descendants (the node itself left out), depth first
  // in walk order however deep the tree. The pointers are not held: they stay valid while the pieces
  // stay in the scene.
  ZU_API std::unique_ptr<zuArray<Actor2*>> actors() const;
  ZU_API std::unique_ptr<zuArray<Camera2*>> cameras() const;
};

}  // namespace tov
