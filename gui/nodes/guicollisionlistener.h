#pragma once

// What a collision node tells the nodes that listen to it. Positions are the touch's current screen
// pixels; every callback does nothing unless a listener overrides it. Listeners are not owned by the
// nodes they listen to.

#include <cstdint>

namespace mk::gui {

class CollisionNode;

class IGuiCollisionListener {
public:
  // A press began on the node.
  virtual void onPress(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // A touch was released over the node.
  virtual void onRelease(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // A press that began on the node ended on it, or the node was tapped.
  virtual void onClick(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // The press was held long enough.
  virtual void onLongPress(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // The press moved or rested inside.
  virtual void onMoveInside(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // The press left the node.
  virtual void onLeave(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // A touch that began elsewhere (or the mouse's hover) entered, moved inside, left.
  virtual void onHoverEnter(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onHoverMove(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onHoverLeave(CollisionNode* /*node*/, int32_t /*x*/, int32_t /*y*/) {}
  // The interaction was cancelled.
  virtual void onCancel(CollisionNode* /*node*/) {}
  // A flick ended the press: its direction code, then its angle in degrees.
  virtual void onFlick(CollisionNode* /*node*/, int32_t /*direction*/) {}
  virtual void onFlickAngle(CollisionNode* /*node*/, float /*degrees*/) {}
  // The interaction is over.
  virtual void onTouchEnd(CollisionNode* /*node*/) {}
  virtual ~IGuiCollisionListener() = default;
};

}  // namespace mk::gui
