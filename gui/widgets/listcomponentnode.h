#pragma once

// A list or grid of items made from an item template: at set-up it replaces its view child by a list
// scroll view, which makes the items in columns and rows with the list's margins. It listens to every
// item and tells its behaviours about the items' touches, playing the built-in state labels on the
// items or on itself.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/guilistitem.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace mk::gui {

class PropertyReader;

class ListComponentNode : public ComponentNode, public IListComponentNode, public IGuiListItemBehavior {
public:
  static constexpr int32_t kType = 13;

  explicit ListComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Deletes the template, which left the children at set-up.
  ~ListComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IListComponentNode* queryListComponentNode() override { return this; }
  ListComponentNode* asListComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the list keys from "ItemName" on.
  const GuiElement* load(const GuiElement* element) override;
  // As load, but "ItemName" and "ViewName" keep the nodes already chosen.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // The view becomes a list scroll view; the template leaves the children.
  void onSetup() override;

  // The facet.
  void addBehavior(IGuiListBehavior* behavior) override;
  void removeBehavior(IGuiListBehavior* behavior) override;
  int32_t createItems(int32_t count) override;
  int32_t createItemGrid(int32_t columns, int32_t rows) override;
  void clearItems() override;
  int32_t createDefaultGrid() override { return createItemGrid(defaultXNum_, defaultYNum_); }
  void centerItem(int32_t index) override;
  void swapItems(int32_t first, int32_t second) override;
  IScrollviewComponentNode* getScrollView() override { return scrollView_; }
  int32_t getItemCount() const override { return scrollView_ != nullptr ? scrollView_->itemCount() : 0; }
  IGuiListItem* getItem(int32_t index) override;
  int32_t getDefaultXNum() const override { return defaultXNum_; }
  void setNoCancelAnimation(bool on) override { noCancelAnimation_ = on ? 1 : 0; }
  void setPaging(bool on) override;
  void pageStep(bool forward) override;
  void getContentPosition(float* x, float* y) const override;
  void setContentPosition(float x, float y) override;
  void scrollToItem(int32_t index) override;
  void fitWidthToItems(int32_t count) override { fitToItems(count, true); }
  void fitHeightToItems(int32_t count) override { fitToItems(count, false); }
  void setLayoutAfterSetup(bool on) override { layoutAfterSetup_ = on ? 1 : 0; }
  void setIgnoreDisableBit6(bool on) override;
  void scrollNodeIntoView(GuiNode* node) override;
  void setNoHoverAnimation(bool on) override { noHoverAnimation_ = on ? 1 : 0; }
  void setWheelEnabled(bool enabled) override;
  void setNoItemAnimation(bool on) override { noItemAnimation_ = on ? 1 : 0; }
  IGuiNode* getScrollViewWidget() override { return scrollView_; }

  // What the items tell.
  void onItemSetup(ListItemComponentNode* item) override;
  void onItemCancel(ListItemComponentNode* item) override;
  void onItemClick(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemPress(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemLongPress(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemRelease(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemHoverEnter(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemTouchEnd(ListItemComponentNode* item) override;
  void onItemLeave(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemEnter(ListItemComponentNode* item, int32_t x, int32_t y) override;
  void onItemExit(ListItemComponentNode* item, int32_t x, int32_t y) override;

  ListScrollViewComponentNode* scrollView() const { return scrollView_; }
  GuiNode* itemTemplate() const { return template_; }
  GuiNode* view() const { return view_; }
  const ListScrollViewComponentNode::Margins& margins() const { return margins_; }
  int32_t defaultYNum() const { return defaultYNum_; }
  const std::vector<IGuiListBehavior*>& behaviors() const { return behaviors_; }

private:
  friend class ListProperties;

  // Clears the items, makes `count` in a grid and hooks them up (the operations' shared path).
  int32_t makeItems(int32_t columns, int32_t rows, int32_t count);
  // The list and its view as wide (or as tall) as `count` items: the first item's, or the template's
  // for one item while there are none.
  void fitToItems(int32_t count, bool width);
  template <typename F>
  void tell(F&& call);
  // Plays a built-in label unless the item animations (or, for hover labels, the hover animations)
  // are off.
  void play(GuiNode* node, const nutmeg::NmQID& label, bool hoverLabel);
  // The list is on the screen: shown, in a shown tree or a drawable layer.
  bool isOnScreen() const;
  void readKeys(const GuiElement* element);

  std::vector<IGuiListBehavior*> behaviors_;
  ListScrollViewComponentNode::Margins margins_;
  GuiNode* template_ = nullptr;
  GuiNode* view_ = nullptr;
  ListScrollViewComponentNode* scrollView_ = nullptr;
  int32_t defaultXNum_ = 0;
  int32_t defaultYNum_ = 0;
  uint8_t templateVisible_ = 0;
  uint8_t noCancelAnimation_ = 0;
  uint8_t layoutAfterSetup_ = 0;
  uint8_t noHoverAnimation_ = 0;
  uint8_t noItemAnimation_ = 0;
  bool reloading_ = false;
  // The template left the children at set-up and is owned by the list alone.
  bool templateDetached_ = false;
};

}  // namespace mk::gui
