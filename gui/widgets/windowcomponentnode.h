#pragma once

// A component that names its back node ("BackName") and its button ("ButtonName") for the screens
// that own it.

#include <cstdint>

#include "gui/nodes/componentnode.h"

namespace mk::gui {

class WindowComponentNode : public ComponentNode {
public:
  static constexpr int32_t kType = 16;

  explicit WindowComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : ComponentNode(layer, parent) {}

  WindowComponentNode* asWindowComponentNode() override { return this; }
  int32_t getType() const override { return kType; }
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // Component values; the links are the copy's own children, named like the source's.
  void copyFrom(GuiObject* source) override;

  GuiNode* backNode() const { return back_; }
  GuiNode* button() const { return button_; }

private:
  GuiNode* back_ = nullptr;
  GuiNode* button_ = nullptr;
};

}  // namespace mk::gui
