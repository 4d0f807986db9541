#pragma once

// The node that stretches an image asset over its size as a nine-slice: the corners keep their size,
// the edges stretch along their side and the centre both ways.

#include <array>
#include <cstdint>

#include "gui/nodes/picturenode.h"

namespace mk::gui {

class PropertyReader;

class NineGridNode : public GuiPictureNode, public INineGridNode {
public:
  explicit NineGridNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : GuiPictureNode(layer, parent) {}

  // "ImageAssetLabel" and "RectOffset".
  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  INineGridNode* queryNineGridNode() override { return this; }
  NineGridNode* asNineGridNode() override { return this; }
  int32_t getType() const override { return 5; }
  const GuiElement* load(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void draw() override;
  void drawShadow() override;

  // The nine-grid facet.
  void setImageAsset(const nutmeg::NmQID& id) override { setAsset(id); }
  void changeImageAsset(const nutmeg::NmQID& id) override { changeAsset(id); }
  void loadTexture() override { loadAssetTexture(); }
  void unloadTexture() override { unloadAssetTexture(); }
  nutmeg::NmQID getImageAssetId() const override { return assetId(); }

  // The borders left, top, right and bottom in pixels of the asset's full-resolution picture.
  const std::array<int16_t, 4>& offsets() const { return offsets_; }
  void setOffsets(const std::array<int16_t, 4>& offsets) { offsets_ = offsets; }

private:
  friend class NineGridNodeProperties;

  // The cells through `matrix`.
  void drawCells(const GuiNodeMatrix& matrix) const;

  std::array<int16_t, 4> offsets_{};
};

}  // namespace mk::gui
