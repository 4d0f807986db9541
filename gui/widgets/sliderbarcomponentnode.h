#pragma once

// A knob dragged along the slider's width that drives a gauge: the knob's place is the gauge's share,
// and a value set from outside puts the knob there. While the knob is held its collision node keeps
// the touch, and (outside own-font mode) the touch manager ignores other fingers.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/guisliderbar.h"

namespace mk::gui {

class CollisionNode;
class SliderBarComponentNode;

// What a slider bar tells its listeners. Not owned by the slider.
class IGuiSliderBarBehavior {
public:
  virtual void onSliderValue(SliderBarComponentNode* /*slider*/, float /*value*/) {}
  virtual ~IGuiSliderBarBehavior() = default;
};

class ISliderBarComponentNode : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiSliderBarBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiSliderBarBehavior* behavior) = 0;
  // Forwarded to the gauge.
  virtual void setRange(float minimum, float maximum) = 0;
  // The gauge's range from "DefaultMin" and "DefaultMax".
  virtual void resetRange() = 0;
  // The gauge's value; the knob follows.
  virtual void setValue(float value) = 0;
  // The gauge's and the knob's input switch.
  virtual void setSliderEnabled(bool enabled) = 0;
};

class SliderBarComponentNode : public ComponentNode,
                               public ISliderBarComponentNode,
                               public IGuiSliderBar,
                               public IGuiCollisionListener,
                               public IGaugeListener {
public:
  static constexpr int32_t kType = 17;

  explicit SliderBarComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  ~SliderBarComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  SliderBarComponentNode* asSliderBarComponentNode() override { return this; }
  IGuiSliderBar* querySliderBar() override { return this; }
  int32_t getType() const override { return kType; }
  // The component keys and children, then "ButtonName", "GaugeName", "DefaultMax" and "DefaultMin".
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // Listens to the knob's collision node and to the gauge, and puts the knob at the gauge's share.
  void onSetup() override;
  void setEnabled(bool enabled) override { setSliderEnabled(enabled); }

  // The facets.
  void addBehavior(IGuiSliderBarBehavior* behavior) override;
  void removeBehavior(IGuiSliderBarBehavior* behavior) override;
  void setRange(float minimum, float maximum) override;
  void resetRange() override { setRange(defaultMin_, defaultMax_); }
  void setValue(float value) override;
  void setSliderEnabled(bool enabled) override;
  float getKnobStep(float delta) const override;

  // The knob's collision node.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(CollisionNode* node, int32_t x, int32_t y) override;
  void onTouchEnd(CollisionNode* node) override;
  // The gauge's value changed.
  void onValueChanged(GaugeComponentNode* gauge, float value) override;

  GuiNode* knob() const { return knob_; }
  GaugeComponentNode* gauge() const { return gauge_; }
  CollisionNode* knobCollision() const;
  float defaultMin() const { return defaultMin_; }
  float defaultMax() const { return defaultMax_; }

private:
  // The knob's travel: the slider's width less the knob's; 0 or less leaves no room to move.
  float travel() const;
  void placeKnob();
  void listen(bool on);
  void setSingleTouchLock(bool on);

  std::vector<IGuiSliderBarBehavior*> behaviors_;
  GaugeComponentNode* gauge_ = nullptr;
  GuiNode* knob_ = nullptr;
  CollisionNode* listened_ = nullptr;
  float defaultMax_ = 1.0f;
  float defaultMin_ = 0.0f;
  float lastX_ = 0.0f, lastY_ = 0.0f;
  bool captured_ = false;
};

}  // namespace mk::gui
