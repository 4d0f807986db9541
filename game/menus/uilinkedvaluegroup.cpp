/*
 * Keeps sliders and gauges on one value by listening to all of them through a single listener. A
 * report enters onNodeValue, which writes the value to the other widgets and calls valueChanged
 * for the sender; propagating_ tells the reports caused by that writing from new ones.
 */
#include "game/menus/uilinkedvaluegroup.h"

#include "gui/nodes/guinode.h"

namespace brisk::game {

using mk::gui::GuiNode;

UiLinkedValueGroup::~UiLinkedValueGroup() {
  for (GuiNode* node : nodes()) {
    // The slider test comes first, here and in onBound, so a node that answers both queries is a
    // slider in both places and the removal matches the registration.
    if (mk::gui::SliderBarComponentNode* slider = node->asSliderBarComponentNode()) {
      slider->removeBehavior(&listener_);
    } else if (mk::gui::IGaugeComponentNode* gauge = node->queryGaugeComponentNode()) {
      gauge->removeListener(&listener_);
    }
  }
}

void UiLinkedValueGroup::onBound() {
  for (GuiNode* node : nodes()) {
    if (mk::gui::SliderBarComponentNode* slider = node->asSliderBarComponentNode()) {
      slider->addBehavior(&listener_);
    } else if (mk::gui::IGaugeComponentNode* gauge = node->queryGaugeComponentNode()) {
      gauge->addListener(&listener_);
    }
  }
}

namespace {

void setNodeValue(GuiNode* node, double value) {
  if (mk::gui::SliderBarComponentNode* slider = node->asSliderBarComponentNode()) {
    slider->setValue(float(value));
  } else if (mk::gui::IGaugeComponentNode* gauge = node->queryGaugeComponentNode()) {
    gauge->setValue(float(value));
  }
}

}  // namespace

// propagating_ is left clear, so a widget that reports its change during this loop starts a copy
// to the others, as a player's change does.
void UiLinkedValueGroup::setValue(double value) {
  for (GuiNode* node : nodes()) setNodeValue(node, value);
}

void UiLinkedValueGroup::onNodeValue(const GuiNode* sender, double value) {
  if (propagating_) {
    // The report of a copy the group is making.
    const int32_t index = findNodeIndex(sender);
    if (index >= 0) valueChanged(index, value);
    return;
  }
  // Keeps copies from starting further copies. With widgets 0, 1 and 2 and a report of 0.5 from 1,
  // the loop sets 0, calls valueChanged(1, 0.5) and sets 2; reports from 0 and 2 meanwhile take
  // the branch above.
  propagating_ = true;
  const std::vector<GuiNode*>& bound = nodes();
  for (size_t i = 0; i < bound.size(); ++i) {
    if (bound[i] == sender) {
      valueChanged(int32_t(i), value);
    } else {
      setNodeValue(bound[i], value);
    }
  }
  propagating_ = false;
}

void UiLinkedValueGroup::Listener::onSliderValue(mk::gui::SliderBarComponentNode* slider, float value) {
  group_.onNodeValue(slider, value);
}

void UiLinkedValueGroup::Listener::onValueChanged(mk::gui::GaugeComponentNode* gauge, float value) {
  group_.onNodeValue(gauge, value);
}

}  // namespace brisk::game
