/*
 * Keeps a row's sliders and numbers in step by reducing values to whole percent before they are
 * shown or reported.
 */
#include "game/menus/uislider.h"

#include <cmath>

namespace brisk::game {

// Rounds halves up for values from 0: 0.256 gives 26.1, so 26.
int32_t UiSlider::percentOf(double value) { return int32_t(std::trunc(value * 100.0 + 0.5)); }

void UiSlider::onBound() {
  addPart(&slider_, "pstg_slider");
  number_.bindInNodes(nodes(), "pstg_num");
}

void UiSlider::onValueChanged(int32_t, int32_t percent, double) { number_.setNumber(percent); }

void UiSlider::setValue(double value) {
  const int32_t percent = percentOf(value);
  slider_.setValue(percent * 0.01);
  number_.setNumber(percent);
}

void UiSlider::SliderPart::valueChanged(int32_t index, double value) {
  const int32_t percent = percentOf(value);
  owner_.onValueChanged(index, percent, percent * 0.01);
}

}  // namespace brisk::game
