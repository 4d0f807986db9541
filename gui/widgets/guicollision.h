#pragma once

// The facet of a collision node: the listeners it tells about touches, the priority that orders it
// among the touch targets, what its tracked touch is doing, and its switches.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class IGuiCollisionListener;

class IGuiCollision : public virtual IGuiFacet {
public:
  // Appends the listener unless it is there already (not owned).
  virtual void addListener(IGuiCollisionListener* listener) = 0;
  // Removes its first occurrence.
  virtual void removeListener(IGuiCollisionListener* listener) = 0;
  // The layer priority: the high half of the stacking priority.
  virtual void setPriority(int32_t priority) = 0;
  // The tracked touch's values; zeros without a touch.
  virtual void getTouchPosition(float* x, float* y) const = 0;
  virtual void getTouchStepDirection(float* x, float* y) const = 0;
  virtual void getTouchWindowDirection(float* x, float* y) const = 0;
  virtual float getTouchSpeed() const = 0;
  virtual float getTouchStepDistance() const = 0;
  virtual float getTouchStepAbsDx() const = 0;
  virtual float getTouchStepAbsDy() const = 0;
  // The tracked touch's flick at the layer's fit scale; 0 without a touch.
  virtual int32_t getFlickDirection() const = 0;
  virtual bool hasTouch() const = 0;
  // The touch travelled further than the tap slop (times the layer's fit scale).
  virtual bool isBeyondTapSlop() const = 0;
  // Hit only while shown in the tree.
  virtual void setShownOnly(bool on) = 0;
  // Another node's capture leaves this node's touch alone.
  virtual void setCaptureImmune(bool on) = 0;
  // The node's own disabled bit does not keep it from touches.
  virtual void setIgnoreDisableBit6(bool on) = 0;
  // The node does not hide the nodes below it.
  virtual void setSeeThrough(bool on) = 0;
  // While set, only exclusive nodes are hit; the previous exclusive node loses its mark.
  virtual void makeExclusive() = 0;
  // A flick ends the press without a click or release.
  virtual void setFlickWithoutClick(bool on) = 0;
  // Tenths of a second; 0 uses the manager's default.
  virtual void setLongPressTime(int16_t tenths) = 0;
  // A touch entering this node first ends the linked collision node's interaction; a node that is no
  // collision node unlinks, null changes nothing.
  virtual void linkCollision(IGuiFacet* node) = 0;
};

}  // namespace mk::gui
