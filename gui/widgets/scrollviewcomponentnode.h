#pragma once

// The scrolling container: its content child, larger than the view, moves inside it by drags, an
// inertial glide after a release, the mouse wheel, the knobs of its scroll bars and the application's
// calls. It scrolls freely or page by page along one axis, settling on whole pages after a release,
// and tells its listeners (its bars, the application) the content's size and where it stands. Touches
// come from a collision child; the content, the bars and the collision are named by the layout.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guiscrollview.h"

namespace mk::gui {

class CollisionNode;
class IGuiCollision;
class PropertyReader;
class ScrollbarComponentNode;

class ScrollviewComponentNode : public ComponentNode,
                                public IScrollviewComponentNode,
                                public IGuiCollisionListener,
                                public IScrollbarListener {
public:
  static constexpr int32_t kType = 21;

  // Scroll flags.
  static constexpr uint8_t kHorizontal = 0x01;  // the content is wider than the view
  static constexpr uint8_t kVertical = 0x02;    // the content is taller than the view
  static constexpr uint8_t kDragging = 0x04;    // a drag holds the collision's capture
  static constexpr uint8_t kPressed = 0x08;
  static constexpr uint8_t kSettling = 0x10;
  static constexpr uint8_t kSettlePending = 0x20;
  static constexpr uint8_t kBeyondSlop = 0x40;
  static constexpr uint8_t kLocked = 0x80;
  // Second flags.
  static constexpr uint8_t kWheelEnabled = 0x01;
  static constexpr uint8_t kPointerOver = 0x02;
  static constexpr uint8_t kItemPaging = 0x04;
  static constexpr uint8_t kCancelOnMultiTouch = 0x08;

  // Scroll types.
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kPageByPageH = 1;
  static constexpr int32_t kPageByPageV = 2;

  // Phases.
  static constexpr int16_t kIdle = -1;
  static constexpr int16_t kSettlePhase = 0;
  static constexpr int16_t kDragPhase = 1;
  static constexpr int16_t kGlidePhase = 2;

  // Seconds a settle takes.
  static constexpr float kSettleTime = 0.8f;

  explicit ScrollviewComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Leaves its bars and its collision.
  ~ScrollviewComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IScrollviewComponentNode* queryScrollviewComponentNode() override { return this; }
  ScrollviewComponentNode* asScrollviewComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the scroll view keys from "ViewName" on; returns the
  // "ViewName" element (null without one, and then no scroll view key is read).
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // Hooks the bars and the collision up and grows the content to what it holds.
  void onSetup() override;
  // The phase step: settle, drag or glide.
  void onUpdate(float dt) override;
  // The wheel step.
  void onLateUpdate(float dt) override;
  // A second finger ends the drag of the view's collision when the view asks for it.
  bool cancelsDragOnMultiTouch(const CollisionNode* collision) const override {
    return collision != nullptr && collision == collision_ && cancelsOnMultiTouch();
  }

  // The facet.
  void addListener(IScrollviewListener* listener) override;
  void removeListener(IScrollviewListener* listener) override;
  void centerNode(GuiNode* node) override;
  void scrollToStart() override { setContentPosition(0.0f, 0.0f); }
  void scrollToBottom(bool animated) override;
  void setContentHeight(float height) override;
  void fitContentToContents() override;
  void setLocked(bool locked) override { setScrollFlag(kLocked, locked); }
  void setContentPosition(float x, float y) override;
  IGuiNode* getContentNode() override;
  void setWheelEnabled(bool enabled) override { setScrollFlag2(kWheelEnabled, enabled); }
  void setWheelStep(float x, float y) override { wheelStep_ = {x, y}; }
  void getContentPosition(float* x, float* y) const override;
  void setCancelOnMultiTouch(bool on) override { setScrollFlag2(kCancelOnMultiTouch, on); }

  // What the collision reports.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(CollisionNode* node) override;
  void onTouchEnd(CollisionNode* node) override;
  // A bar's knob was dragged: the content follows.
  void onKnobMoved(ScrollbarComponentNode* bar, float ratio) override;

  // The scrollable axes from the sizes; the listeners hear the sizes.
  void refreshScrollState();
  // The listeners hear where the content stands.
  void notifyScrollPosition();
  // Moves the content by a step within its range (a page-by-page view may be pulled a third of a page
  // beyond it); 0 without content, -1 when the content did not move, else 1.
  int32_t scrollBy(float dx, float dy);
  // The last motion, in the view's own axes, through the drag's angle rules; 0 when nothing applies.
  int32_t applyDrag();
  void glide(float dt);
  void stopGlide();
  // After a release: settles on a page; false when no page applies.
  bool snapToPage(IGuiCollision* collision);
  void startSettle();
  void settle(float dt);
  // The collisions of the view and of its bars' tracks and knobs take touches while disabled.
  void setIgnoreDisableBit6(bool on);

  GuiNode* content() const { return content_; }
  ScrollbarComponentNode* verticalBar() const { return verticalBar_; }
  ScrollbarComponentNode* horizontalBar() const { return horizontalBar_; }
  CollisionNode* collision() const { return collision_; }
  uint8_t scrollFlags() const { return scrollFlags_; }
  uint8_t scrollFlags2() const { return scrollFlags2_; }
  int16_t scrollPhase() const { return scrollPhase_; }
  int32_t scrollType() const { return scrollType_; }
  float glideSpeed() const { return glideSpeed_; }
  float settleTarget() const { return settleTarget_; }
  float maxVelocity() const { return maxVelocity_; }
  float acceleration() const { return acceleration_; }
  const std::array<float, 2>& pageSize() const { return pageSize_; }
  const std::array<float, 2>& contentOrigin() const { return contentOrigin_; }
  const std::array<float, 2>& pressContentPosition() const { return pressContentPosition_; }
  const std::array<float, 4>& motion() const { return motion_; }
  const std::array<float, 2>& wheelStep() const { return wheelStep_; }
  bool isHorizontallyScrollable() const { return (scrollFlags_ & kHorizontal) != 0; }
  bool isVerticallyScrollable() const { return (scrollFlags_ & kVertical) != 0; }
  bool cancelsOnMultiTouch() const { return (scrollFlags2_ & kCancelOnMultiTouch) != 0; }
  const std::vector<IScrollviewListener*>& listeners() const { return listeners_; }

  // The content's size rounded up to whole pages of `page` (integers); a page under one pixel leaves
  // the size as it is.
  static float roundUpToPages(float size, float page);

protected:
  // Hooks of views that page item by item; the scroll view's own do nothing.
  virtual void clampDragTarget(float& /*x*/, float& /*y*/) {}
  virtual bool snapOnRelease(IGuiCollision* /*collision*/) { return false; }
  virtual bool isSettleHorizontal() const { return false; }
  virtual void onSettleStart() {}
  virtual void onSettleEnd() {}
  virtual void onSettled() {}

  void setScrollFlag(uint8_t bit, bool on) { scrollFlags_ = on ? uint8_t(scrollFlags_ | bit) : uint8_t(scrollFlags_ & ~bit); }
  void setScrollFlag2(uint8_t bit, bool on) {
    scrollFlags2_ = on ? uint8_t(scrollFlags2_ | bit) : uint8_t(scrollFlags2_ & ~bit);
  }
  void setSettleTarget(float target) { settleTarget_ = target; }
  // The fit scale of the view's layer (1 without one).
  float fitScale() const;
  // The view's size and the content's size and position.
  void viewSize(float& w, float& h) const;
  void contentSize(float& w, float& h) const;
  void contentPosition(float& x, float& y) const;
  // The content, its origin, one page and the page margin from the node found.
  void takeContent(GuiNode* node);
  // A direction in screen pixels in the view's own axes.
  void toViewAxes(float dx, float dy, std::array<float, 4>& out) const;
  template <typename F>
  void tell(F&& call);

private:
  friend class ScrollviewProperties;

  std::vector<IScrollviewListener*> listeners_;
  std::array<float, 4> motion_{};
  GuiNode* content_ = nullptr;
  ScrollbarComponentNode* verticalBar_ = nullptr;
  ScrollbarComponentNode* horizontalBar_ = nullptr;
  CollisionNode* collision_ = nullptr;
  float acceleration_ = -70.0f;
  float maxVelocity_ = 50.0f;
  float glideSpeed_ = 0.0f;
  float settleTime_ = 0.0f;
  std::array<float, 2> pageSize_{};
  std::array<float, 2> contentOrigin_{};
  std::array<float, 2> pageMargin_{};
  std::array<float, 2> pressContentPosition_{};
  float settleTarget_ = 0.0f;
  std::array<float, 2> wheelStep_{10.0f, 10.0f};
  int32_t scrollType_ = kFree;
  std::array<int16_t, 2> pressPoint_{};
  int16_t scrollPhase_ = kIdle;
  uint8_t scrollFlags_ = 0;
  uint8_t scrollFlags2_ = 0;
};

}  // namespace mk::gui
