#pragma once

// The face of a slider bar that the pad focus moves its knob through. The slider widget comes with
// the GUI's widgets; the focus manager only needs the knob's travel for a change of value.

#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class IGuiSliderBar : public virtual IGuiFacet {
public:
  // The knob's offset in pixels along the bar for the slider's value plus `delta`, clamped to 0..1:
  // (bar width - knob width) x that value x the knob's horizontal scale; 0 without a knob or a bar.
  virtual float getKnobStep(float delta) const = 0;
};

}  // namespace mk::gui
