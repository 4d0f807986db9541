#pragma once

// A knob that snaps to one of several stops: dragged along the stops' row, moved to a stop or the
// nearest one by a click on it or on the track under the slider, and switching its pages to the
// selected stop's. With fewer than three stops every click and every release toggles between the first
// two.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace mk::gui {

class ButtonComponentNode;
class CollisionNode;
class MagneticSliderComponentNode;

// What a magnetic slider tells its listeners. Not owned by the slider.
class IGuiMagneticSliderBehavior {
public:
  // A click starts a move to another stop.
  virtual void onSliderMoveStart(MagneticSliderComponentNode* /*slider*/) {}
  virtual void onSliderKnobPressed(MagneticSliderComponentNode* /*slider*/) {}
  virtual void onSliderKnobReleased(MagneticSliderComponentNode* /*slider*/) {}
  virtual void onSliderSelected(MagneticSliderComponentNode* /*slider*/, int32_t /*index*/) {}
  virtual ~IGuiMagneticSliderBehavior() = default;
};

class IGuiMagneticSlider : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiMagneticSliderBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiMagneticSliderBehavior* behavior) = 0;
  // Puts the knob on the stop; a new index plays the pages' labels ("select" and "off" at once,
  // else "select_start" and "off_start") and tells the listeners. Indexes out of range are ignored.
  virtual void setSelectedIndex(int32_t index, bool immediate) = 0;
};

class MagneticSliderComponentNode : public ComponentNode,
                                    public IGuiMagneticSlider,
                                    public IGuiButtonBehavior,
                                    public IGuiCollisionListener {
public:
  static constexpr int32_t kType = 18;
  // States.
  static constexpr int32_t kIdle = -1;
  static constexpr int32_t kAnimating = 0;
  static constexpr int32_t kDragged = 1;
  static constexpr int32_t kReleased = 2;
  // Seconds of the slide after a click and after a release.
  static constexpr float kClickTime = 0.15f;
  static constexpr float kSnapTime = 0.05f;

  explicit MagneticSliderComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  ~MagneticSliderComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  MagneticSliderComponentNode* asMagneticSliderComponentNode() override { return this; }
  int32_t getType() const override { return kType; }
  // The component keys and children, "ButtonName", then the track under them all.
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // Finds the track, the stops and the pages, selects the first stop and listens.
  void onSetup() override;
  // The refresh pass: the slide and the snap.
  void onLateUpdate(float dt) override;

  // The facet.
  void addBehavior(IGuiMagneticSliderBehavior* behavior) override;
  void removeBehavior(IGuiMagneticSliderBehavior* behavior) override;
  void setSelectedIndex(int32_t index, bool immediate) override;

  // The knob.
  void onButtonDown(GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonMove(GuiNode* button, int32_t x, int32_t y) override;
  void onButtonTouchEnd(GuiNode* button) override;
  // The track and the stops.
  void onClick(CollisionNode* node, int32_t x, int32_t y) override;

  ButtonComponentNode* knob() const { return knob_; }
  CollisionNode* track() const { return track_; }
  const std::vector<CollisionNode*>& stops() const { return stops_; }
  const std::vector<ComponentNode*>& pages() const { return pages_; }
  int32_t selectedIndex() const { return selectedIndex_; }
  int32_t state() const { return state_; }
  int32_t targetIndex() const { return targetIndex_; }
  float minX() const { return minX_; }
  float maxX() const { return maxX_; }

private:
  void forget();
  // With fewer than three stops the other of the first two; -1 when there is none.
  int32_t toggledTarget() const;
  float stopX(int32_t index) const;
  float knobX() const;
  void setKnobX(float x);
  void animate(float dt);

  std::vector<IGuiMagneticSliderBehavior*> behaviors_;
  std::vector<CollisionNode*> stops_;
  std::vector<ComponentNode*> pages_;
  ButtonComponentNode* knob_ = nullptr;
  CollisionNode* track_ = nullptr;
  float minX_ = 0.0f, maxX_ = 0.0f;
  float duration_ = kSnapTime;
  float elapsed_ = 0.0f;
  float clickKnobX_ = 0.0f;
  float lastX_ = 0.0f, lastY_ = 0.0f;
  int32_t targetIndex_ = -1;
  int32_t selectedIndex_ = -1;
  int32_t state_ = kIdle;
};

}  // namespace mk::gui
