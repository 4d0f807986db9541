#pragma once

// The ids of the timeline labels and node names that the GUI itself looks for in layouts, built once
// per manager so that nodes compare ids instead of texts, and three tuning values of touch and
// transitions.

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiBuiltinIds : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiBuiltinIds(bool hashLongIds = false);
  virtual ~GuiBuiltinIds() = default;

  // Fills the ids from their texts by the manager's id rule (every text is short, so the hash option
  // changes nothing).
  void build(bool hashLongIds);

  // Timeline labels.
  nutmeg::NmQID inStart, outStart, inStartL2R, outStartL2R, inStartR2L, outStartR2L;
  nutmeg::NmQID onStart, downOnStart, downStart, offStart, off, disable, overStart, selectStart, select;
  nutmeg::NmQID comIn, comOut;
  // Node names.
  nutmeg::NmQID btnHit, itemView, image, cursorAnchor, backW, frontW, backB, back, frontC;

  // Seconds: the default duration of menu transitions started by actions and of the orientation change.
  float transitionTime = 0.2f;
  // Pixels, times the layer's fit scale: a touch that travelled further is no longer a tap.
  float dragThreshold = 20.0f;
  // Seconds: the default hold time of a long press.
  float longPressTime = 2.0f;
};

}  // namespace mk::gui
