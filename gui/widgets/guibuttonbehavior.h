#pragma once

// What a button node tells its listeners, and the part of its facet through which they attach and read
// the button's action parameter. The button node itself implements the facet.

#include <cstdint>

#include "nodes/guinodefacets.h"
#include "nutmeg/nmqid.h"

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

// The facet of a button node, as far as its listeners use it.
class IButtonComponentNode : public virtual IGuiFacet {
public:
  // Appends the behaviour unless it is there already.
  virtual void addBehavior(IGuiButtonBehavior* behavior) = 0;
  // Removes its first occurrence.
  virtual void removeBehavior(IGuiButtonBehavior* behavior) = 0;
  virtual const nutmeg::NmQID& getActionParam() const = 0;
  virtual void setActionParam(const nutmeg::NmQID& id) = 0;
};

}  // namespace mk::gui
