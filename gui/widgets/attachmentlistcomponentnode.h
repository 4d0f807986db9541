#pragma once

// A carousel: clones of one list-item template on a ring of equally spaced slots, one of which (the
// origin) holds the selected item, enlarged, raised and fully opaque. The row is dragged or flicked
// sideways (with inertia and a glide to whole slots), stepped by the wheel under the pointer, or
// stepped and selected by the game; with rotation the ring wraps round and the row never ends.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guiattachmentlist.h"
#include "gui/widgets/guilistitem.h"

namespace mk::gui {

class CollisionNode;
class IGuiListBehavior;
class ListItemComponentNode;

class AttachmentListComponentNode : public ComponentNode,
                                    public IGuiCollisionListener,
                                    public IGuiAttachmentList,
                                    public IGuiListItemBehavior {
public:
  static constexpr int32_t kType = 20;
  // Seconds of a settle or step glide per slot.
  static constexpr float kGlideDurationFactor = 0.3f;

  // One item: its ring slot and the share of the way to the next slot (the same for every item).
  struct Item {
    ListItemComponentNode* node = nullptr;
    int32_t slot = -1;
    float fraction = 0.0f;
    float distance = 0.0f;
    bool inView = false;
  };

  explicit AttachmentListComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Deletes the template and the items, and stops listening to the collision node.
  ~AttachmentListComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  AttachmentListComponentNode* asAttachmentListComponentNode() override { return this; }
  IGuiAttachmentList* queryAttachmentList() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the list's keys.
  const GuiElement* load(const GuiElement* element) override;
  // A reference's override: the margins and "DefaultNum" only.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // The layout values (not the margins); a set-up source's template is copied, its items are not.
  void copyFrom(GuiObject* source) override;
  // Marks the layer, takes the template out of the tree, finds the collision node and makes the item
  // view and the cursor anchor.
  void onSetup() override;
  // The running animation, then the layout.
  void onUpdate(float dt) override;
  // The wheel under the pointer.
  void onLateUpdate(float dt) override;

  // The control face.
  void addBehavior(IGuiListBehavior* behavior) override;
  void removeBehavior(IGuiListBehavior* behavior) override;
  void setItemCount(int32_t count) override;
  void clear() override;
  void resetToDefaultCount() override { setItemCount(defaultNum_); }
  void select(int32_t index) override;
  void setItemTouchGroup(int32_t group) override;
  bool step(bool forward) override;
  GuiNode* getSelectedItem() override;
  GuiNode* getCursorAnchor() override { return cursorAnchor_; }

  // The collision node's drag.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(CollisionNode* node) override;
  void onTouchEnd(CollisionNode* node) override;

  // What the items report.
  void onItemSetup(ListItemComponentNode* item) override;
  void onItemCancel(ListItemComponentNode* item) override;
  void onItemClick(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemPress(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemSelected(ListItemComponentNode* item) override;

  const std::vector<Item>& items() const { return items_; }
  ListItemComponentNode* itemTemplate() const { return template_; }
  CollisionNode* collision() const { return collision_; }
  GuiNode* itemView() const { return itemView_; }
  int32_t originSlot() const { return originSlot_; }
  int32_t lastSlot() const { return lastSlot_; }
  int32_t viewCount() const { return viewCount_; }
  float itemPitch() const { return itemPitch_; }
  // The share of the way to the next slot that every item shares; 0 without items.
  float commonFraction() const { return items_.empty() ? 0.0f : items_[0].fraction; }
  bool isAnimating() const { return animation_ != nullptr; }
  float speed() const { return speed_; }
  float snapSpeed() const { return snapSpeed_; }
  // The flick speed's cap before the flicks in a row raise it.
  float speedCap() const { return speedScale() * maxVelocity_; }
  int32_t flickCount() const { return flickCount_; }
  bool isRotate() const { return isRotate_; }
  int32_t defaultNum() const { return defaultNum_; }
  void setWheelEnabled(bool on) { wheelEnabled_ = on; }

private:
  using Animation = void (AttachmentListComponentNode::*)(float);

  // Every item moves by `delta` slots (clamped without rotation).
  void shift(float delta);
  // Places the items in view, nearest drawn last, and selects the one nearest the origin.
  void relayout(bool refresh, bool notify);
  void resetMotion();
  void detachItems();
  float speedScale() const;
  // The drag's last movement in the list's space.
  void toListSpace(float x, float y, float& outX, float& outY) const;
  void tellSelected(ListItemComponentNode* item);
  void play(ListItemComponentNode* item, const nutmeg::NmQID& label);

  void dragStep(float dt);
  void inertiaStep(float dt);
  void glideStep(float dt);
  void stepGlideStep(float dt);
  void startGlide(float to, float duration);
  // Whole slots again after a glide's rounding.
  void snapFraction();

  std::vector<IGuiListBehavior*> behaviors_;
  std::vector<Item> items_;
  // Indexes of the items in view, farthest from the origin first.
  std::vector<int32_t> viewItems_;
  float selectedScale_[2] = {1.0f, 1.0f};
  float selectedPositionY_ = 0.0f;
  float dragVector_[3] = {0.0f, 0.0f, 0.0f};
  nutmeg::NmQID itemName_;
  nutmeg::NmQID collisionName_;
  float leftMargin_ = 0.0f, topMargin_ = 0.0f, rightMargin_ = 0.0f, bottomMargin_ = 0.0f;
  ListItemComponentNode* template_ = nullptr;
  ListItemComponentNode* selectedItem_ = nullptr;
  GuiNode* itemView_ = nullptr;
  GuiNode* cursorAnchor_ = nullptr;
  CollisionNode* collision_ = nullptr;
  Animation animation_ = nullptr;
  int32_t direction_ = 0;
  int32_t attachPoint_ = 0;
  float scrollMoveRate_ = 1.0f;
  float unselectedAlpha_ = 1.0f;
  float itemPitch_ = 0.0f;
  float originX_ = 0.0f;
  float glideDuration_ = 0.0f;
  float glideTime_ = 0.0f;
  float glideFrom_ = 0.0f;
  float glideTo_ = 0.0f;
  float acceleration_ = -70.0f;
  float speed_ = 0.0f;
  float maxVelocity_ = 50.0f;
  // The glide's value already applied.
  float glideValue_ = 0.0f;
  float snapSpeed_ = 300.0f;
  int32_t viewCount_ = 0;
  int32_t lastSlot_ = 0;
  int32_t originSlot_ = 0;
  int32_t firstItem_ = 0;
  int32_t lastItem_ = 0;
  int32_t defaultNum_ = 2;
  int32_t flickCount_ = 0;
  bool isRotate_ = false;
  bool dragging_ = false;
  bool isVisibleBack_ = true;
  bool fastFlick_ = false;
  bool wheelEnabled_ = true;
  bool hovered_ = false;
};

}  // namespace mk::gui
