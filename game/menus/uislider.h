#pragma once

// A volume row: slider nodes ("pstg_slider") that share one value and number nodes ("pstg_num")
// showing it in percent. Every value is quantised to hundredths before it is passed on.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "game/menus/uilinkedvaluegroup.h"

namespace brisk::game {

class UiSlider : public UiContainerController {
public:
  UiSlider() : slider_(*this) {}

  // Binds the slider part and the number nodes below this handle's nodes.
  void onBound() override;
  // A slider node moved: the base shows the percent.
  virtual void onValueChanged(int32_t index, int32_t percent, double value);
  // The sliders take the value in hundredths and the numbers show it; the sliders' reports (when
  // the value changed) call onValueChanged.
  void setValue(double value);

  // The integer part of value x 100 + 0.5.
  static int32_t percentOf(double value);

private:
  class SliderPart final : public UiLinkedValueGroup {
  public:
    explicit SliderPart(UiSlider& owner) : owner_(owner) {}
    void valueChanged(int32_t index, double value) override;

  private:
    UiSlider& owner_;
  };

  SliderPart slider_;
  UiPartHandle number_;
};

}  // namespace brisk::game
