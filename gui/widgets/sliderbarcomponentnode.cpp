#include "gui/widgets/sliderbarcomponentnode.h"

#include <algorithm>
#include <cmath>

#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

SliderBarComponentNode::SliderBarComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {}

SliderBarComponentNode::~SliderBarComponentNode() {
  if (captured_) setSingleTouchLock(false);
  listen(false);
}

const GuiElement* SliderBarComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  if (GuiNode* found = widgetKeyChild(this, element, "ButtonName")) knob_ = found;
  if (GuiNode* found = widgetKeyChild(this, element, "GaugeName")) gauge_ = found->asGaugeComponentNode();
  if (const GuiElement* key = widgetKey(element, "DefaultMax")) defaultMax_ = key->getFloat(defaultMax_);
  if (const GuiElement* key = widgetKey(element, "DefaultMin")) defaultMin_ = key->getFloat(defaultMin_);
  return stop;
}

GuiNode* SliderBarComponentNode::clone(GuiNode* parent) {
  SliderBarComponentNode* copy = new SliderBarComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void SliderBarComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  SliderBarComponentNode* from = source != nullptr ? source->asSliderBarComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  listen(false);
  knob_ = sameNamedChild(this, from->knob_);
  GuiNode* gauge = sameNamedChild(this, from->gauge_);
  gauge_ = gauge != nullptr ? gauge->asGaugeComponentNode() : nullptr;
  defaultMax_ = from->defaultMax_;
  defaultMin_ = from->defaultMin_;
}

CollisionNode* SliderBarComponentNode::knobCollision() const {
  if (knob_ == nullptr) return nullptr;
  if (ButtonComponentNode* button = knob_->asButtonComponentNode()) return button->collision();
  return knob_->asCollisionNode();
}

void SliderBarComponentNode::listen(bool on) {
  if (listened_ != nullptr) listened_->removeListener(this);
  listened_ = nullptr;
  if (gauge_ != nullptr) gauge_->removeListener(this);
  if (!on) return;
  listened_ = knobCollision();
  if (listened_ != nullptr) listened_->addListener(this);
  if (gauge_ != nullptr) gauge_->addListener(this);
}

void SliderBarComponentNode::onSetup() {
  listen(true);
  placeKnob();
}

void SliderBarComponentNode::addBehavior(IGuiSliderBarBehavior* behavior) {
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void SliderBarComponentNode::removeBehavior(IGuiSliderBarBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

void SliderBarComponentNode::setRange(float minimum, float maximum) {
  if (gauge_ != nullptr) gauge_->setRange(minimum, maximum);
}

void SliderBarComponentNode::setValue(float value) {
  if (gauge_ == nullptr) return;
  gauge_->setValue(value);
  placeKnob();
}

void SliderBarComponentNode::setSliderEnabled(bool enabled) {
  if (gauge_ != nullptr) gauge_->setInputEnabled(enabled);
  if (knob_ == nullptr) return;
  if (ButtonComponentNode* button = knob_->asButtonComponentNode())
    button->setInputEnabled(enabled);
  else
    knob_->setEnabled(enabled);
}

float SliderBarComponentNode::travel() const {
  if (knob_ == nullptr) return 0.0f;
  float w = 0.0f, h = 0.0f, kw = 0.0f, kh = 0.0f;
  getSize(w, h);
  knob_->getSize(kw, kh);
  return w - kw;
}

float SliderBarComponentNode::getKnobStep(float delta) const {
  const float room = travel();
  if (knob_ == nullptr || gauge_ == nullptr || room <= 0.0f) return 0.0f;
  float sx = 1.0f, sy = 1.0f;
  knob_->getScale(sx, sy);
  return room * std::clamp(gauge_->ratio() + delta, 0.0f, 1.0f) * sx;
}

void SliderBarComponentNode::placeKnob() {
  const float room = travel();
  // A knob as wide as the bar, or wider, has nowhere to go.
  if (gauge_ == nullptr || room <= 0.0f) return;
  float x = 0.0f, y = 0.0f;
  knob_->getPosition(x, y);
  knob_->setPosition(room * gauge_->ratio(), y);
}

void SliderBarComponentNode::setSingleTouchLock(bool on) {
  GuiManager* manager = getManager();
  if (manager == nullptr || manager->getOwnFontMode() != 0) return;
  manager->getTouchManager()->setSingleTouchLock(on ? 1 : 0);
}

void SliderBarComponentNode::onPress(CollisionNode* node, int32_t x, int32_t y) {
  if (node == nullptr || node != listened_) return;
  // A capture grows the collision node; a knob that is its own collision node would grow with it.
  if (node != knob_) node->setCaptured(true);
  captured_ = true;
  setSingleTouchLock(true);
  lastX_ = float(x);
  lastY_ = float(y);
}

void SliderBarComponentNode::onMoveInside(CollisionNode* node, int32_t x, int32_t y) {
  if (node == nullptr || node != listened_) return;
  // The movement since the last point, as a direction in the slider's space.
  const float mx = float(x) - lastX_, my = float(y) - lastY_;
  lastX_ = float(x);
  lastY_ = float(y);
  GuiNodeMatrix inverse{};
  GuiNode::invertAffineMatrix(*getWorldMatrix(), inverse);
  const float dx = mx * inverse[0] + my * inverse[4];
  const float dy = mx * inverse[1] + my * inverse[5];
  const float room = travel();
  if ((dx == 0.0f && dy == 0.0f) || room <= 0.0f || knob_ == nullptr) return;
  float kx = 0.0f, ky = 0.0f;
  knob_->getPosition(kx, ky);
  const float nx = std::clamp(kx + dx, 0.0f, room);
  knob_->setPosition(nx, ky);
  if (gauge_ != nullptr) gauge_->setRatio(nx / room);
}

void SliderBarComponentNode::onTouchEnd(CollisionNode* node) {
  if (node == nullptr || node != listened_ || !captured_) return;
  captured_ = false;
  if (node != knob_) node->setCaptured(false);
  setSingleTouchLock(false);
}

void SliderBarComponentNode::onValueChanged(GaugeComponentNode*, float value) {
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onSliderValue(this, value);
}

}  // namespace mk::gui
