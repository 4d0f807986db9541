#pragma once

// What a button node tells its listeners, and the part of its facet through which they attach and read
// the button's action parameter. The button node itself implements the facet.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiNode;

// A listener of button nodes. Every callback does nothing by default. The button argument is the
// button node; x and y are the touch position its collision reported.
class IGuiButtonBehavior {
public:
  // A click (id: the action parameter), or a rejected click.
  virtual void onButtonClicked(GuiNode* /*button*/, const nutmeg::NmQID* /*id*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onButtonLongPressed(GuiNode* /*button*/, const nutmeg::NmQID* /*id*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onButtonDown(GuiNode* /*button*/, const nutmeg::NmQID* /*id*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onButtonUp(GuiNode* /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // The held touch moves inside.
  virtual void onButtonMove(GuiNode* /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // A hover enters.
  virtual void onButtonOver(GuiNode* /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // The held touch or a hover leaves.
  virtual void onButtonOut(GuiNode* /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // Not called by the button node.
  virtual void onButtonReserved() {}
  // The collision's interaction ended.
  virtual void onButtonTouchEnd(GuiNode* /*button*/) {}
  // A toggle changed with notify.
  virtual void onButtonToggled(GuiNode* /*button*/, bool /*down*/) {}
  virtual ~IGuiButtonBehavior() = default;
};

// The facet of a button node.
class IButtonComponentNode : public virtual IGuiFacet {
public:
  // Appends the behaviour unless it is there already.
  virtual void addBehavior(IGuiButtonBehavior* behavior) = 0;
  // Removes its first occurrence.
  virtual void removeBehavior(IGuiButtonBehavior* behavior) = 0;
  virtual bool isToggle() const = 0;
  virtual bool isToggleDown() const = 0;
  // Toggle buttons only: plays "on_start" going down, "off" coming up; with notify every behaviour
  // hears onButtonToggled.
  virtual void setToggleDown(bool down, bool notify) = 0;
  // Toggle buttons only: a down toggle no longer comes up by a click.
  virtual void setToggleLocked(bool locked) = 0;
  // setEnabled, then the node's own disabled bit.
  virtual void setInputEnabled(bool enabled) = 0;
  virtual bool isButtonEnabled() const = 0;
  // Plays "off" when enabled, "disable" when disabled.
  virtual void setButtonEnabled(bool enabled) = 0;
  virtual const nutmeg::NmQID& getActionParam() const = 0;
  virtual void setActionParam(const nutmeg::NmQID& id) = 0;
  virtual int32_t getSeNo() const = 0;
  virtual void setSeNo(int32_t number) = 0;
  // A locked down toggle still fires its click.
  virtual void setFireWhenLocked(bool on) = 0;
  // No state label on release, hover and cancel.
  virtual void setNoStateAnimation(bool on) = 0;
  virtual void setIgnoreDisableBit6(bool on) = 0;
  // Refused clicks reach the behaviours ("ravov_beep") and the manager's callback (-1).
  virtual void setReportRejectedClicks(bool on) = 0;
  // The collision's layer priority (0 without a collision).
  virtual int32_t getPriority() const = 0;
  virtual void setPriority(int32_t priority) = 0;
  virtual void setFlickWithoutClick(bool on) = 0;
  virtual void setLongPressTime(int16_t tenths) = 0;
  // A click after a long press only plays "on_start".
  virtual void setLongPressEndsClick(bool on) = 0;
  // The collision's back-button mark, which the back key presses.
  virtual bool isBackKey() const = 0;
  virtual void setBackKey(bool on) = 0;
  virtual bool isCursorAnchorEnabled() const = 0;
  virtual void setCursorAnchorEnabled(bool on) = 0;
  // A touch sliding from the other button onto this one ends the other's interaction first.
  virtual void linkCollision(IGuiFacet* other) = 0;
  // Refused clicks report the action parameter instead of "ravov_beep".
  virtual void setRejectWithActionParam(bool on) = 0;
};

}  // namespace mk::gui
