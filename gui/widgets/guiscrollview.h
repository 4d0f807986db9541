#pragma once

// The faces of a scroll view and its scroll bars: what a scroll view tells its listeners (its bars and
// the application) about the content's size and position, what a bar tells its listeners (its scroll
// view) when the user drags its knob or clicks its track, and the operations of both. Every listener
// callback does nothing unless overridden; listeners are not owned.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class GuiNode;
class ScrollbarComponentNode;
class ScrollviewComponentNode;

class IScrollviewListener {
public:
  // The viewport's and the content's sizes, after the view looked at them again.
  virtual void onContentsSizeChanged(ScrollviewComponentNode* /*view*/, float /*viewWidth*/, float /*viewHeight*/,
                                     float /*contentWidth*/, float /*contentHeight*/) {}
  // Where the content stands (or is about to stand) on each axis: 0 at the start, 1 at the end; 0 on an
  // axis where the content is exactly as long as the viewport.
  virtual void onScrollPositionChanged(ScrollviewComponentNode* /*view*/, float /*ratioX*/, float /*ratioY*/) {}
  // Every press on the view.
  virtual void onScrollBegin(ScrollviewComponentNode* /*view*/) {}
  // A release without a drag, or the end of a glide.
  virtual void onScrollEnd(ScrollviewComponentNode* /*view*/) {}
  // Sent by lists that page item by item when a page move ends: the item now at the start, or null.
  virtual void onCurrentItemChanged(ScrollviewComponentNode* /*view*/, GuiNode* /*item*/) {}
  virtual ~IScrollviewListener() = default;
};

class IScrollbarListener {
public:
  // The user dragged the knob; 0 with the knob at the start, 1 at the end.
  virtual void onKnobMoved(ScrollbarComponentNode* /*bar*/, float /*ratio*/) {}
  // The track of an always-visible bar was clicked before (true) or after (false) the knob.
  virtual void onTrackClicked(ScrollbarComponentNode* /*bar*/, bool /*towardStart*/) {}
  virtual ~IScrollbarListener() = default;
};

// Operations that need the content node do nothing without one.
class IScrollviewComponentNode : public virtual IGuiFacet {
public:
  // Appends the listener unless it is there already.
  virtual void addListener(IScrollviewListener* listener) = 0;
  // Removes its first occurrence.
  virtual void removeListener(IScrollviewListener* listener) = 0;
  // Centres a node of the content's subtree in the viewport; any other node changes nothing.
  virtual void centerNode(GuiNode* node) = 0;
  virtual void scrollToStart() = 0;
  // The end of a vertically scrollable view; animated, it settles there over 0.8 s.
  virtual void scrollToBottom(bool animated) = 0;
  // The content's height, back to the start, and the view set up again.
  virtual void setContentHeight(float height) = 0;
  // The content's size becomes the size of what it holds; back to the start.
  virtual void fitContentToContents() = 0;
  // While locked, presses and drags do nothing; the wheel still scrolls.
  virtual void setLocked(bool locked) = 0;
  // Clamped into the scroll range (an axis that does not scroll stays at the content's origin).
  virtual void setContentPosition(float x, float y) = 0;
  virtual IGuiNode* getContentNode() = 0;
  virtual void setWheelEnabled(bool enabled) = 0;
  // Content movement per unit of mouse wheel (a notch is one unit).
  virtual void setWheelStep(float x, float y) = 0;
  // Left untouched without content.
  virtual void getContentPosition(float* x, float* y) const = 0;
  // A second touch on the screen cancels this view's drag (the manager's multi-touch check).
  virtual void setCancelOnMultiTouch(bool on) = 0;
};

class IScrollbarComponentNode : public virtual IGuiFacet {
public:
  // Appends the listener unless it is there already.
  virtual void addListener(IScrollbarListener* listener) = 0;
  // Removes its first occurrence.
  virtual void removeListener(IScrollbarListener* listener) = 0;
  virtual bool isVertical() const = 0;
};

}  // namespace mk::gui
