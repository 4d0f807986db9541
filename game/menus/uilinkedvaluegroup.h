#pragma once

// Several widgets that show one value (a settings row's slider and its twin in the other
// orientation): a value the player changes on one is copied to the others, and every widget's report
// reaches valueChanged once, with the widget's index.

#include <cstdint>

#include "game/menus/uicontroller.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"

namespace brisk::game {

class UiLinkedValueGroup : public UiNodeHandle {
public:
  // Leaves every bound slider and gauge.
  ~UiLinkedValueGroup() override;

  // Listens to every bound slider bar and gauge, in node order.
  void onBound() override;
  // A widget of the group reported its value.
  virtual void valueChanged(int32_t /*index*/, double /*value*/) {}
  // Every bound widget takes the value (and reports it back when it changed).
  void setValue(double value);
  // A widget's report: copied to the other widgets, or (while copying) passed to valueChanged with the
  // reporting widget's index; a widget that is not bound here is ignored then.
  void onNodeValue(const mk::gui::GuiNode* sender, double value);

private:
  // The widgets' reports, apart from the group's own operations.
  class Listener final : public mk::gui::IGuiSliderBarBehavior, public mk::gui::IGaugeListener {
  public:
    explicit Listener(UiLinkedValueGroup& group) : group_(group) {}
    void onSliderValue(mk::gui::SliderBarComponentNode* slider, float value) override;
    void onValueChanged(mk::gui::GaugeComponentNode* gauge, float value) override;

  private:
    UiLinkedValueGroup& group_;
  };

  Listener listener_{*this};
  bool propagating_ = false;
};

}  // namespace brisk::game
