#pragma once

// The invisible node that makes a rectangle touchable. The collision manager hands it the tracked
// touches that hit it, topmost first; its frame update follows one touch at a time through a small
// phase machine (idle, initial, inside, outside) and tells its listeners about presses, releases,
// clicks, long presses, moves, leaves, hovers, cancels, flicks and the end of each interaction.

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nodes/guicollisionlistener.h"
#include "gui/nodes/guinode.h"
#include "gui/widgets/guicollision.h"

namespace mk::gui {

class GuiCollisionManager;
struct GuiTouch;

class CollisionNode : public GuiNode, public IGuiCollision {
public:
  static constexpr int32_t kType = 3;

  // Flag bits.
  static constexpr uint8_t kSeeThrough = 0x01;
  static constexpr uint8_t kCaptured = 0x02;
  static constexpr uint8_t kLongPressArmed = 0x04;
  static constexpr uint8_t kShownOnly = 0x08;
  static constexpr uint8_t kCaptureImmune = 0x10;
  static constexpr uint8_t kIgnoreDisableBit6 = 0x20;
  static constexpr uint8_t kExclusive = 0x40;
  static constexpr uint8_t kFlickWithoutClick = 0x80;
  // Second flag bits: the long press fired; a click after a long press only plays its label (set by
  // buttons); the back-button mark.
  static constexpr uint8_t kLongPressFired = 0x01;
  static constexpr uint8_t kLongPressEndsClick = 0x02;
  static constexpr uint8_t kBackKey = 0x04;
  // The disable-mask bit of a node whose touch another node's capture took away.
  static constexpr uint16_t kCapturedAway = 0x20;

  // Phases.
  static constexpr int32_t kIdle = -1;
  static constexpr int32_t kInitial = 0;
  static constexpr int32_t kInside = 1;
  static constexpr int32_t kOutside = 2;

  explicit CollisionNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Leaves the collision and focus managers (which forget it) and forgets its listeners.
  ~CollisionNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IGuiCollision* queryCollision() override { return this; }
  CollisionNode* asCollisionNode() override { return this; }
  int32_t getType() const override { return kType; }

  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;

  void onSetup() override;
  void onMenuOpenStart() override;
  void onMenuOpened() override;
  void onMenuCloseStart() override;
  void onAttached() override;
  void onDetached() override;
  void onMenuResumed() override;
  void onVisibilityChanged(bool visible) override;
  void onUpdate(float dt) override;
  uint16_t getDisableMask() const override;
  void updateColor() override {}
  void updateBounds() override;

  // The facet.
  void addListener(IGuiCollisionListener* listener) override;
  void removeListener(IGuiCollisionListener* listener) override;
  void setPriority(int32_t priority) override { layerPriority_ = priority; }
  void getTouchPosition(float* x, float* y) const override;
  void getTouchStepDirection(float* x, float* y) const override;
  void getTouchWindowDirection(float* x, float* y) const override;
  float getTouchSpeed() const override;
  float getTouchStepDistance() const override;
  float getTouchStepAbsDx() const override;
  float getTouchStepAbsDy() const override;
  int32_t getFlickDirection() const override;
  bool hasTouch() const override;
  bool isBeyondTapSlop() const override;
  void setShownOnly(bool on) override { setCollisionFlag(kShownOnly, on); }
  void setCaptureImmune(bool on) override { setCollisionFlag(kCaptureImmune, on); }
  void setIgnoreDisableBit6(bool on) override { setCollisionFlag(kIgnoreDisableBit6, on); }
  void setSeeThrough(bool on) override { setCollisionFlag(kSeeThrough, on); }
  void makeExclusive() override;
  void setFlickWithoutClick(bool on) override { setCollisionFlag(kFlickWithoutClick, on); }
  void setLongPressTime(int16_t tenths) override { longPressTenths_ = tenths; }
  void linkCollision(IGuiFacet* node) override;

  // For the collision manager and the widgets. The node's own point test stays visible beside it.
  using GuiNode::hitTest;
  bool hitTest(int32_t x, int32_t y, bool exclusiveMode) const;
  bool isEnabledFor(bool exclusiveMode) const;
  void receiveTouch(GuiTouch* touch, int32_t mode);
  // The release-inside sequence at a point, without a touch (the back key).
  void tap(int32_t x, int32_t y);
  // onCancel then onTouchEnd to every listener.
  void cancel();
  // What the pad focus does to the node without a touch: a press, a move inside, a touch arriving (the
  // linked node's interaction ends first) and one leaving.
  void tellPress(int32_t x, int32_t y);
  void tellMoveInside(int32_t x, int32_t y);
  void tellHoverEnter(int32_t x, int32_t y);
  void tellHoverLeave();
  // Takes the capture (the node grows so that a dragging finger stays on it) or gives it back.
  void setCaptured(bool on);
  void registerNode();
  void unregisterNode();
  // Back to idle without a touch.
  void resetState();
  // The collision manager let the node go (it is cleared or destroyed).
  void forgetManager() { registeredWith_ = nullptr; }

  // (layer priority << 32) + stacking order; larger is nearer the viewer.
  int64_t stackingPriority() const { return (int64_t(layerPriority_) << 32) + int64_t(uint32_t(stackingOrder_)); }
  int32_t layerPriority() const { return layerPriority_; }
  int32_t stackingOrder() const { return stackingOrder_; }
  int32_t phase() const { return phase_; }
  int32_t pressState() const { return pressState_; }
  float pressTime() const { return pressTime_; }
  uint8_t collisionFlags() const { return collisionFlags_; }
  uint8_t collisionFlags2() const { return collisionFlags2_; }
  void setCollisionFlag2(uint8_t bit, bool on) {
    collisionFlags2_ = on ? uint8_t(collisionFlags2_ | bit) : uint8_t(collisionFlags2_ & ~bit);
  }
  bool isSeeThrough() const { return (collisionFlags_ & kSeeThrough) != 0; }
  bool isExclusive() const { return (collisionFlags_ & kExclusive) != 0; }
  void clearExclusiveMark() { setCollisionFlag(kExclusive, false); }
  // The mark alone: the collision manager does not hear of it.
  void setExclusiveMark(bool on) { setCollisionFlag(kExclusive, on); }
  bool isBackKey() const { return (collisionFlags2_ & kBackKey) != 0; }
  bool isRegistered() const { return registeredWith_ != nullptr; }
  // The touch being followed, null when none or when its record went back to the touch manager's
  // pool (the record's generation changed).
  const GuiTouch* trackedTouch() const;
  CollisionNode* linkedCollision() const { return linked_; }
  const std::array<float, 4>& projectedRect() const { return projected_; }
  const std::vector<IGuiCollisionListener*>& listeners() const { return listeners_; }
  // Whether a perspective projection places the node on the screen, and its view-projection.
  bool perspectiveApplies(const GuiNodeMatrix** viewProjection = nullptr) const;
  // The point lies in the node's clip and in its (projected) rectangle.
  bool containsPoint(int32_t x, int32_t y) const;

private:
  template <typename F>
  void tell(F&& call);
  void setCollisionFlag(uint8_t bit, bool on) {
    collisionFlags_ = on ? uint8_t(collisionFlags_ | bit) : uint8_t(collisionFlags_ & ~bit);
  }
  GuiCollisionManager* collisionManager() const;
  float fitScale() const;
  void cancelInteraction();
  void initialPhase(const GuiTouch* touch);
  void insidePhase(const GuiTouch* touch);
  void outsidePhase(const GuiTouch* touch);
  void releaseInside(const GuiTouch* touch);
  void hoverLeave(const GuiTouch* touch);
  // The linked node's interaction ends as a touch leaves it for this node.
  void endLinkedInteraction();

  std::vector<IGuiCollisionListener*> listeners_;
  std::array<float, 4> projected_{};
  GuiTouch* touch_ = nullptr;
  uint32_t touchGeneration_ = 0;
  CollisionNode* linked_ = nullptr;
  GuiCollisionManager* registeredWith_ = nullptr;
  // Where the node was before its capture enlarged it.
  std::array<float, 4> savedRect_{};
  int32_t pressState_ = 0;
  float pressTime_ = 0.0f;
  int32_t layerPriority_ = 0;
  int32_t stackingOrder_ = 0;
  int32_t phase_ = kIdle;
  int16_t longPressTenths_ = 0;
  uint8_t collisionFlags_ = 0;
  uint8_t collisionFlags2_ = 0;
  bool savedFit_ = false;
};

}  // namespace mk::gui
