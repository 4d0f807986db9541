#pragma once

// Pages switched by a button set: the page of the selected button slides in with its in label, the
// one shown before out with its out label (left to right or right to left by the indexes). A locked
// index keeps the page that was shown.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/widgets/buttonsetcomponentnode.h"

namespace mk::gui {

class TabComponentNode;

// What a tab tells its listeners, after it changed its pages. Not owned by the tab.
class IGuiTabBehavior {
public:
  virtual void onTabChanged(TabComponentNode* /*tab*/, int32_t /*oldIndex*/, int32_t /*newIndex*/) {}
  virtual ~IGuiTabBehavior() = default;
};

class IGuiTab : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiTabBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiTabBehavior* behavior) = 0;
  // The button set's; 0, -1 and nothing without one.
  virtual int32_t getCount() const = 0;
  virtual int32_t getSelectedIndex() const = 0;
  virtual void select(int32_t index) = 0;
  virtual void setPressedLook(bool on) = 0;
  // Selecting the index keeps the page shown before; 0 to 30, others are ignored.
  virtual void lockIndex(int32_t index) = 0;
};

class TabComponentNode : public ComponentNode, public IGuiTab, public IGuiButtonSetBehavior {
public:
  static constexpr int32_t kType = 23;
  // The disable-mask bit of a page that is not shown.
  static constexpr uint16_t kInactive = 0x10;

  explicit TabComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  ~TabComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  TabComponentNode* asTabComponentNode() override { return this; }
  int32_t getType() const override { return kType; }
  // The component keys and children, then "ButtonSetName".
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // Finds its button set and its pages and shows the selected page.
  void onSetup() override;

  // The facet.
  void addBehavior(IGuiTabBehavior* behavior) override;
  void removeBehavior(IGuiTabBehavior* behavior) override;
  int32_t getCount() const override { return set_ != nullptr ? set_->getCount() : 0; }
  int32_t getSelectedIndex() const override { return set_ != nullptr ? set_->getSelectedIndex() : -1; }
  void select(int32_t index) override {
    if (set_ != nullptr) set_->select(index);
  }
  void setPressedLook(bool on) override {
    if (set_ != nullptr) set_->setPressedLook(on);
  }
  void lockIndex(int32_t index) override;

  // The button set's selection changed.
  void onSelectionChanged(ButtonSetComponentNode* set, int32_t oldIndex, int32_t newIndex) override;

  const std::vector<ComponentNode*>& pages() const { return pages_; }
  uint32_t lockedMask() const { return locked_; }

private:
  bool isLocked(int32_t index) const { return index >= 0 && index <= 30 && (locked_ & (1u << index)) != 0; }
  ComponentNode* page(int32_t index) const;
  void showPages(int32_t oldIndex, int32_t newIndex);
  void forgetSet();

  std::vector<IGuiTabBehavior*> behaviors_;
  std::vector<ComponentNode*> pages_;
  nutmeg::NmQID setName_;
  ButtonSetComponentNode* set_ = nullptr;
  uint32_t locked_ = 0;
  int32_t pending_ = -1;
};

}  // namespace mk::gui
