#pragma once

// A collision area turned into a button: it follows what its collision child reports, plays the
// built-in state labels on itself ("down_start", "on_start", "off", "over_start", "disable",
// "down_on_start"), keeps a toggle state, and tells its behaviours and the manager's click callback
// about presses, releases, clicks and long presses.

#include <cstdint>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace mk::gui {

class CollisionNode;
class GuiBuiltinIds;
class PropertyReader;

class ButtonComponentNode : public ComponentNode,
                            public IButtonComponentNode,
                            public IGuiCollisionListener,
                            public KeyFrameListener {
public:
  static constexpr int32_t kType = 9;

  // Button flag bits.
  static constexpr uint8_t kToggle = 0x01;
  static constexpr uint8_t kToggleDown = 0x02;
  static constexpr uint8_t kToggleLocked = 0x04;
  static constexpr uint8_t kEnabled = 0x08;
  static constexpr uint8_t kFireWhenLocked = 0x10;
  static constexpr uint8_t kNoStateAnimation = 0x20;
  static constexpr uint8_t kReportRejected = 0x40;
  static constexpr uint8_t kPressed = 0x80;
  static constexpr uint8_t kDefaultFlags = kEnabled | kReportRejected;
  // Second flag bits.
  static constexpr uint8_t kRejectWithActionParam = 0x01;

  explicit ButtonComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Stops listening to the collision and the timeline.
  ~ButtonComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IButtonComponentNode* queryButtonComponentNode() override { return this; }
  ButtonComponentNode* asButtonComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the button keys from "TextName" on.
  const GuiElement* load(const GuiElement* element) override;
  // As load, but "TextName" and "CollisionName" keep the nodes already chosen.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void onSetup() override;
  // The input switch of the button (setInputEnabled).
  void setEnabled(bool enabled) override { setInputEnabled(enabled); }

  // The button's collision node, made (named "btnhit", as large as the button) when it has none.
  CollisionNode* ensureCollision(bool seeThrough);

  // The facet.
  void addBehavior(IGuiButtonBehavior* behavior) override;
  void removeBehavior(IGuiButtonBehavior* behavior) override;
  bool isToggle() const override { return (buttonFlags_ & kToggle) != 0; }
  bool isToggleDown() const override { return (buttonFlags_ & kToggleDown) != 0; }
  void setToggleDown(bool down, bool notify) override;
  void setToggleLocked(bool locked) override;
  void setInputEnabled(bool enabled) override;
  bool isButtonEnabled() const override { return (buttonFlags_ & kEnabled) != 0; }
  void setButtonEnabled(bool enabled) override;
  const nutmeg::NmQID& getActionParam() const override { return actionParam_; }
  void setActionParam(const nutmeg::NmQID& id) override { actionParam_ = id; }
  int32_t getSeNo() const override { return seNo_; }
  void setSeNo(int32_t number) override { seNo_ = number; }
  void setFireWhenLocked(bool on) override { setButtonFlag(kFireWhenLocked, on); }
  void setNoStateAnimation(bool on) override { setButtonFlag(kNoStateAnimation, on); }
  void setIgnoreDisableBit6(bool on) override;
  void setReportRejectedClicks(bool on) override { setButtonFlag(kReportRejected, on); }
  int32_t getPriority() const override;
  void setPriority(int32_t priority) override;
  void setFlickWithoutClick(bool on) override;
  void setLongPressTime(int16_t tenths) override;
  void setLongPressEndsClick(bool on) override;
  bool isBackKey() const override;
  void setBackKey(bool on) override;
  bool isCursorAnchorEnabled() const override;
  void setCursorAnchorEnabled(bool on) override;
  void linkCollision(IGuiFacet* other) override;
  void setRejectWithActionParam(bool on) override {
    buttonFlags2_ = on ? uint8_t(buttonFlags2_ | kRejectWithActionParam) : uint8_t(buttonFlags2_ & ~kRejectWithActionParam);
  }

  // What the collision reports.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onRelease(CollisionNode* node, int32_t x, int32_t y) override;
  void onClick(CollisionNode* node, int32_t x, int32_t y) override;
  void onLongPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(CollisionNode* node, int32_t x, int32_t y) override;
  void onLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(CollisionNode* node) override;
  void onTouchEnd(CollisionNode* node) override;
  // The timeline stopped a label: a plain button's "on_start" returns to "off".
  void onSegmentEnd(GuiAnimTarget* node, const nutmeg::NmQID& label) override;

  // A drag that another node took over ends the press: a pressed button plays "off" and is no longer
  // pressed.
  void dropPressedLook();

  CollisionNode* collision() const { return collision_; }
  GuiNode* textNode() const { return textNode_; }
  const std::vector<IGuiButtonBehavior*>& behaviors() const { return behaviors_; }
  uint8_t buttonFlags() const { return buttonFlags_; }
  uint8_t buttonFlags2() const { return buttonFlags2_; }

protected:
  void setButtonFlag(uint8_t bit, bool on) {
    buttonFlags_ = on ? uint8_t(buttonFlags_ | bit) : uint8_t(buttonFlags_ & ~bit);
  }

private:
  friend class ButtonProperties;

  // Plays one of the manager's built-in labels on the button.
  void play(const nutmeg::NmQID& label);
  const GuiBuiltinIds* ids() const;
  bool isLockedDown() const { return (buttonFlags_ & (kToggleDown | kToggleLocked)) == (kToggleDown | kToggleLocked); }
  // Behaviours slot 0 with the id, then the manager's click callback with the sound number.
  void fire(const nutmeg::NmQID& id, int32_t sound, int32_t x, int32_t y);
  void reject(int32_t x, int32_t y);
  // The button keys from the element's "TextName" on.
  void readKeys(const GuiElement* element);
  void listen();

  std::vector<IGuiButtonBehavior*> behaviors_;
  nutmeg::NmQID actionParam_;
  CollisionNode* collision_ = nullptr;
  GuiNode* textNode_ = nullptr;
  KeyFrameTimeline* listenedTimeline_ = nullptr;
  int32_t seNo_ = 0;
  uint8_t buttonFlags_ = kDefaultFlags;
  uint8_t buttonFlags2_ = 0;
  bool reloading_ = false;
};

}  // namespace mk::gui
