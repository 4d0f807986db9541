#pragma once

// The engine's one physics world over Bullet (double precision), reached through the flat entry
// functions below, each of which does nothing (or answers its empty result) while no world exists.
//
// The scene manager drives it on the render thread: zuPhyPrepareStep after the pieces' update (new
// objects enter the Bullet world), zuPhyStep after their late update (one simulation step, then the
// contact reports), zuPhyFinishFrame in the draw (released objects leave, debug lines are drawn).
// Other threads may create objects and shapes, change them and run queries at any time: every
// operation takes the world lock. The lock is not re-entrant; a call made from inside a report of
// the world (a contact, an owner callback) runs at once when it only changes an object or queries,
// and an object created there joins the world's lists at the next prepareStep.

#include <cstdint>
#include <functional>

#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/phy/object.h"
#include "zu/phy/shape.h"

// Where debug lines leave the world.
class zuPhyDebugLineSink {
public:
  virtual ~zuPhyDebugLineSink() = default;
  virtual void drawLine(const zuVector& from, const zuVector& to, const zuVector& color) = 0;
};

// Query records (the host's own records are turned into these by the runtime). An object is
// considered when (its group & mask) != 0 and (group & its mask) != 0.
struct zuPhyRaycastParam {
  zuVector from{0, 0, 0, 1};
  zuVector to{0, 0, 0, 1};
  int32_t group = -1;
  int32_t mask = -1;
};

struct zuPhySweepParam {
  zuPhyShape* shape = nullptr;
  zuVector from{0, 0, 0, 1};
  zuVector to{0, 0, 0, 1};
  int32_t group = -1;
  int32_t mask = -1;
};

// One hit: world-space point and normal (w = 1) and the object hit.
struct zuPhyHitResult {
  zuVector point{0, 0, 0, 1};
  zuVector normal{0, 0, 0, 1};
  zuPhyObject* object = nullptr;
};

using zuPhyHitCallback = std::function<void(const zuPhyHitResult&)>;

void zuPhyCreateWorld();
void zuPhyDestroyWorld();
zuPhyBulletWorld* zuPhyCurrentWorld();
void zuPhyPrepareStep(int32_t deltaTicks);
void zuPhyStep();
void zuPhyFinishFrame();
void zuPhySetDebugLineSink(zuPhyDebugLineSink* sink);
// Bullet's debug-draw flags of bits 0 to 15 but the bounding boxes when on.
void zuPhySetDebugDraw(bool on);
void zuPhySetGravity(const zuVector& gravity);
zuGrab<zuPhyObject> zuPhyCreateObject(const zuPhyCreateObjectArgs& args);
// The owner lets go: the object forgets it and leaves its world at the next chance (at once when that
// world has ended).
void zuPhyReleaseObject(zuPhyObject* object);
#ifndef TOV_RODUVA
// A standalone primitive (for sweeps); null for a kind other than 2 to 5.
zuGrab<zuPhyShape> zuPhyCreateShape(const zuPhyCreateShapeArgs& args);
#endif
// The closest hit, reported after the world lock is released; true when there was one.
bool zuPhyRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback);
// Every hit, in the order found, reported after the world lock is released.
void zuPhyAllHitRaycast(const zuPhyRaycastParam& param, zuPhyHitCallback callback);
// The closest hit of the shape swept from `from` to `to` (its local rotation kept); false with a
// warning for no shape or a degenerate sweep.
bool zuPhyConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback);
#ifndef TOV_RODUVA
// Each ever closer hit as the sweep finds it, under the world lock; true when one was found.
bool zuPhyAllHitConvexSweepTest(const zuPhySweepParam& param, zuPhyHitCallback callback);
#endif
// Blocks Bullet holds from the engine allocator now (0 in the game's build, which keeps no count).
int32_t zuPhyBulletAllocationCount();
