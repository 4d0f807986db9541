#pragma once

// Particle effects as the host sees them. A `tov::Effect*` is the engine's effect piece itself: it
// owns one effect instance of the effects kit and places it with the transform on its "effect" node,
// or with a joint it is attached to. Playback and look go to the instance; an effect without one (the
// effects switched off with "tov_noeffect", or no kit to make it) takes them and does nothing, and its
// getters answer false, 0, -1 and 1.0. None of these calls grabs or releases the effect it is called
// on.
//
// This engine runs no effects kit yet, in either build: `loadFromFile` gives an empty grab, except
// with "tov_noeffect" on, which makes effect nodes without instances (their attach, bind and
// placement work as below). The TOV_RODUVA build has no draw-layer, time-scale and visibility calls.
//
// Actors, cut-scenes and joints given by address must be live objects of their kind: another address
// is refused with -98 and changes nothing; a null one where an object is needed gives -100, and so
// does an effect, actor or cut-scene without a node where a node is needed. Calls are made on the
// render thread inside behaviour hooks, or while the host holds the instance's frame lock.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

namespace tov {

class Actor2;
class CutScene2;
class Joint;

class Effect : public Piece {
public:
  // The actors whose named points the effect asks for: the sender, the receiver, or both at once.
  enum BindTarget : int32_t { BIND_BOTH = -1, BIND_SENDER = 0, BIND_RECEIVER = 1 };

  // A new "effect" node for the effect file with its start and end triggers (1-based, 0 for none),
  // held once by the grab and not yet in a scene (the host adds it); empty for a path that names no
  // file, and when no effect instance can be made.
  ZU_API static zuGrab<Node> loadFromFile(const char* path, int startTrigger, int endTrigger);
  // Reads the effect file ahead of its first load; a path that names no file is logged at debug
  // level.
  ZU_API static void preload(const char* path);
  ZU_API static void clearAllCache();

  // Follows the first joint below the actor's (or cut-scene's) node, depth first, whose node is named
  // `jointName` (an unnamed node matches a null or empty name): 0, or -99 with the previous joint
  // kept when none matches.
  ZU_API tovStatus attach(Actor2* actor, const char* jointName);
  ZU_API tovStatus attach(CutScene2* cutScene, const char* jointName);
  // Back to the effect's own transform.
  ZU_API void detach();
  // With an element: the effect's node follows the actor's element, its scale kept (a null actor
  // stops the follow). Without one (null): the actor becomes the sender and the receiver.
  ZU_API tovStatus attachTo(Actor2* actor, const char* elementId);
  // The effect's node follows the joint's node through the offset; a null joint stops the follow.
  ZU_API tovStatus attachTo(Joint* joint, const Matrix& offset);
  // Fills the slot (or both) with the actor, held; a null actor empties it. Another slot is refused
  // with a warning (-100).
  ZU_API tovStatus setBindActor(Actor2* actor, BindTarget slot);

  // Starts the effect at the speed; with destroyWhenFinished its node goes once it has stopped.
  ZU_API void play(bool mode, bool destroyWhenFinished, float speed);
  // Not immediate: the effect plays its ending first.
  ZU_API void stop(bool immediate);
  // Destroys the effect's node, and the effect with it once nothing else holds it.
  ZU_API void kill();
  ZU_API bool isPlaying() const;
#ifndef TOV_RODUVA
  ZU_API bool getVisibility() const;
  ZU_API void setVisibility(bool visible);
#endif
  // Triggers 1 to 32; another number is ignored with a warning.
  ZU_API void kickTrigger(int trigger);
  ZU_API void frameSkip(int frames);
  ZU_API int getMask() const;
  ZU_API void setMask(int mask);
#ifndef TOV_RODUVA
  ZU_API int getDrawLayer() const;
  ZU_API void setDrawLayer(int layer);
  ZU_API float getTimeScale() const;
  ZU_API void setTimeScale(float scale);
#endif
  // x, y and z are the colour; w is not used. Not remembered before the kit has started the effect.
  ZU_API void setModulateColor(const zuVector& color);

  // The effect file; "" when none.
  ZU_API const char* filename() const;
  // The world matrix of the transform on the effect's node; identity without one (setting it then
  // does nothing).
  ZU_API const Matrix& worldMatrix() const;
  ZU_API void setWorldMatrix(const Matrix& m);
};

}  // namespace tov
