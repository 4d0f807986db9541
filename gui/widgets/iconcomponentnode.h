#pragma once

// A component that remembers two of its children, an inner and an outer one ("InnerName",
// "OuterName"), for the screens that dress it.

#include <cstdint>

#include "gui/nodes/componentnode.h"

namespace mk::gui {

class IconComponentNode : public ComponentNode {
public:
  static constexpr int32_t kType = 12;

  explicit IconComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : ComponentNode(layer, parent) {}

  IconComponentNode* asIconComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then "InnerName" and "OuterName".
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // Component values; the inner and outer children are the copy's own, named like the source's.
  void copyFrom(GuiObject* source) override;

  GuiNode* inner() const { return inner_; }
  GuiNode* outer() const { return outer_; }

private:
  GuiNode* inner_ = nullptr;
  GuiNode* outer_ = nullptr;
};

}  // namespace mk::gui
