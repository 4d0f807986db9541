#pragma once

// A group of toggle buttons that behaves as radio buttons: checking one unchecks the others, and the
// set tells its listeners when its selected index changes.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace mk::gui {

class ButtonComponentNode;
class ButtonSetComponentNode;

// What a button set tells its listeners. Not owned by the set.
class IGuiButtonSetBehavior {
public:
  virtual void onSelectionChanged(ButtonSetComponentNode* /*set*/, int32_t /*oldIndex*/, int32_t /*newIndex*/) {}
  virtual ~IGuiButtonSetBehavior() = default;
};

class IGuiButtonSet : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiButtonSetBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiButtonSetBehavior* behavior) = 0;
  virtual int32_t getCount() const = 0;
  // The first checked button's index; -1 when none is.
  virtual int32_t getSelectedIndex() const = 0;
  // Checks the button of the index (a larger one: the last; a negative one unchecks them all).
  virtual void select(int32_t index) = 0;
  // A checked button shows its pressed look ("down_on_start" where it would play "on_start").
  virtual void setPressedLook(bool on) = 0;
  // Hides the button and lays the buttons out left to right from the first one's place, 8 apart.
  virtual void hideAndReflow(int32_t index) = 0;
};

class ButtonSetComponentNode : public ComponentNode, public IGuiButtonSet, public IGuiButtonBehavior {
public:
  static constexpr int32_t kType = 19;
  static constexpr float kReflowGap = 8.0f;

  explicit ButtonSetComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Stops listening to its buttons.
  ~ButtonSetComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  ButtonSetComponentNode* asButtonSetComponentNode() override { return this; }
  int32_t getType() const override { return kType; }
  GuiNode* clone(GuiNode* parent) override;
  // Collects its toggle children, groups them and listens to them.
  void onSetup() override;

  // The facet.
  void addBehavior(IGuiButtonSetBehavior* behavior) override;
  void removeBehavior(IGuiButtonSetBehavior* behavior) override;
  int32_t getCount() const override { return int32_t(buttons_.size()); }
  int32_t getSelectedIndex() const override;
  void select(int32_t index) override;
  void setPressedLook(bool on) override;
  void hideAndReflow(int32_t index) override;

  // A button of the set was checked or unchecked.
  void onButtonToggled(GuiNode* button, bool down) override;

  const std::vector<ButtonComponentNode*>& buttons() const { return buttons_; }
  int32_t selectedIndex() const { return selectedIndex_; }

private:
  void forgetButtons();
  bool ownFontMode() const;

  std::vector<IGuiButtonSetBehavior*> behaviors_;
  std::vector<ButtonComponentNode*> buttons_;
  int32_t selectedIndex_ = 0;
};

}  // namespace mk::gui
