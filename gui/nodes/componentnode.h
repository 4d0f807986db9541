#pragma once

// The base of every widget node: a node with a colour matrix, a colour record, an extra offset, the
// key of its "Label" (which identifies it in a widget's component library) and the number of layers
// that use it as a shared component.

#include <array>
#include <cstdint>

#include "gui/nodes/guinode.h"
#include "gui/nodes/propertyreader.h"

namespace mk::gui {

class ComponentNode : public GuiNode {
public:
  explicit ComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);

  int32_t getType() const override { return 10; }
  ComponentNode* asComponentNode() override { return this; }
  const GuiNodeMatrix* getColorMatrix() const override { return &colorMatrix_; }
  void setColorMatrix(const GuiNodeMatrix& matrix) override { colorMatrix_ = matrix; }
  float* getColorRecord() override { return colorRecord_.data(); }
  float* getExtraOffset() override { return extraOffset_.data(); }

  // The node keys, then "Label" beside the element the node keys stopped at. Returns that element,
  // where a widget class starts its own keys.
  const GuiElement* load(const GuiElement* element) override;
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;

  // The CRC-32 of the "Label" id's text (of the empty text without "Label").
  uint32_t labelKey() const { return labelKey_; }

  // Layers using the component as a shared component.
  uint32_t userCount = 0;

protected:
  // A widget's own layout keys: the manager's reader of `kind` reads them from the element's child
  // named `firstKey`, where they start. Nothing happens without a manager, its reader or that child.
  void readWidgetKeys(const GuiElement* element, GuiPropertyReaderKind kind, const char* firstKey);

private:
  void readLabel(const GuiElement* stop);

  GuiNodeMatrix colorMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 6> colorRecord_{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 2> extraOffset_{};
  uint32_t labelKey_;  // 0: the key of the empty text
};

}  // namespace mk::gui
