#pragma once

// One row or cell of a list: it turns what its collision child reports into calls on its single
// behaviour (normally the list that owns it), carries the indexes the list gives it, a selected and
// an enabled mark, and can be shown at the next refresh pass. Lists clone their items from a
// template.

#include <cstdint>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/widgets/guilistitem.h"

namespace mk::gui {

class CollisionNode;
class PropertyReader;

class ListItemComponentNode : public ComponentNode,
                              public IGuiCollisionListener,
                              public IGuiListItem,
                              public KeyFrameListener {
public:
  static constexpr int32_t kType = 14;

  explicit ListItemComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Stops listening to the collision node.
  ~ListItemComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  ListItemComponentNode* asListItemComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then "CollisionName".
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // Component values and the copy's own collision child; the list's indexes, behaviour and user data
  // start afresh, the selected and enabled marks are not copied.
  void copyFrom(GuiObject* source) override;
  void onSetup() override;
  // The deferred show.
  void onLateUpdate(float dt) override;
  void hide() override;
  // While a show waits for the refresh pass the item is updated but neither drawn nor touched.
  bool isHiddenForUpdate() const override { return showOnRefresh_ ? false : GuiNode::isHiddenForUpdate(); }
  bool isHiddenForDraw() const override { return showOnRefresh_ || GuiNode::isHiddenForDraw(); }

  // The list's interface.
  void addBehavior(IGuiListItemBehavior* behavior) override;
  void removeBehavior(IGuiListItemBehavior* behavior) override;
  int32_t getListIndex() const override { return listIndex_; }
  int32_t getRow() const override { return row_; }
  int32_t getDataIndex() const override { return dataIndex_; }
  bool isSelected() const override { return selected_; }
  void* getUserData() const override { return userData_; }
  void setUserData(void* data) override { userData_ = data; }
  void setTouchableWhenDisabled(bool on) override;
  void setInputEnabled(bool enabled) override;
  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;
  int32_t getTouchGroup() const override;
  void setTouchGroup(int32_t group) override;
  void setListArea(bool on) override;
  bool isListArea() const { return listArea_; }

  // Set by the owning list.
  void setIndexes(int32_t listIndex, int32_t row, int32_t dataIndex) {
    listIndex_ = listIndex;
    row_ = row;
    dataIndex_ = dataIndex;
  }
  void setSelected(bool selected) { selected_ = selected; }
  // Shows the item at the next refresh pass.
  void showOnRefresh() { showOnRefresh_ = true; }
  bool isShowPending() const { return showOnRefresh_; }
  IGuiListItemBehavior* behavior() const { return behavior_; }
  CollisionNode* collision() const { return collision_; }

  // What the collision reports.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onRelease(CollisionNode* node, int32_t x, int32_t y) override;
  void onClick(CollisionNode* node, int32_t x, int32_t y) override;
  void onLongPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(CollisionNode* node) override;
  void onTouchEnd(CollisionNode* node) override;
  // "on_start" ended: back to "off".
  void onSegmentEnd(GuiAnimTarget* node, const nutmeg::NmQID& label) override;

private:
  friend class ListItemProperties;

  bool passes() const { return enabled_ && behavior_ != nullptr; }

  IGuiListItemBehavior* behavior_ = nullptr;
  CollisionNode* collision_ = nullptr;
  int32_t listIndex_ = 0;
  int32_t row_ = 0;
  int32_t dataIndex_ = 0;
  void* userData_ = nullptr;
  int32_t touchGroup_ = 0;
  bool selected_ = false;
  bool showOnRefresh_ = false;
  bool enabled_ = true;
  bool listArea_ = false;
};

}  // namespace mk::gui
