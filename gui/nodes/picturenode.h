#pragma once

// What the image, nine-grid and numerical nodes share: a colour matrix and colour record, and an
// image asset of the layer's table found by its label (at once, or when the layer resolves its nodes
// after loading).

#include <array>
#include <cstdint>

#include "gui/nodes/guinode.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiImageAsset;
class GuiImageAssetTable;

class GuiPictureNode : public GuiNode {
public:
  const GuiNodeMatrix* getColorMatrix() const override { return &colorMatrix_; }
  void setColorMatrix(const GuiNodeMatrix& matrix) override { colorMatrix_ = matrix; }
  float* getColorRecord() override { return colorRecord_.data(); }
  // Finds the asset of the stored label when none is set yet.
  void resolveAssets() override;
  // Gives the other layer's table a copy of the asset unless it has the label; then the children.
  void registerAssets(GuiLayer* layer) override;

  GuiImageAsset* imageAsset() const { return asset_; }
  // The asset's label when there is an asset, else the stored label.
  nutmeg::NmQID assetId() const;

protected:
  GuiPictureNode(GuiLayer* layer, GuiNode* parent) : GuiNode(layer, parent) {}

  static GuiImageAssetTable* tableOf(const GuiLayer* layer);
  // The node keys, then the class's own keys through the manager's reader of `kind`, from the element's
  // "ImageAssetLabel" on (none without it); returns where the node keys stopped.
  const GuiElement* loadWithReader(const GuiElement* element, GuiPropertyReaderKind kind);
  // A new node of the class in this node's layer under `parent`, copied from this one.
  template <typename Node>
  GuiNode* cloneAs(GuiNode* parent) {
    Node* copy = new Node(getLayer(), parent);
    copy->copyFrom(this);
    return copy;
  }
  // "ImageAssetLabel": the label by the manager's id rule, looked up at once; a label the layer does
  // not have yet marks the layer's assets pending.
  void readAssetLabel(const GuiElement* element);
  // Stores the label and looks it up (a miss leaves no asset).
  void setAsset(const nutmeg::NmQID& id);
  // Stores the label; the asset of a new label has its texture loaded and the previous asset's goes.
  void changeAsset(const nutmeg::NmQID& id);
  void loadAssetTexture();
  void unloadAssetTexture();
  // The asset, colour matrix and label of another picture node, the asset found again in this node's
  // layer (marking the layer pending on a miss).
  void copyPicture(const GuiPictureNode& from);

  // The matrix to draw with: null while the manager draws into a widget's texture and the node has no
  // offscreen matrix, else that matrix then, else the world matrix.
  const GuiNodeMatrix* drawMatrix() const;
  // The additive blend of "BlendMode" "ADD" around a draw.
  void beginBlend() const;
  void endBlend() const;
  // The colour matrix times the layer's shadow colour, straight to the drawing layer; and the shadow
  // pass's matrix (drawMatrix times the layer's shadow offset; false when there is none).
  void applyShadowColor() const;
  bool shadowMatrix(GuiNodeMatrix& out) const;

  GuiNodeMatrix colorMatrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 6> colorRecord_{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  nutmeg::NmQID assetId_;
  // Held by the layer's table.
  GuiImageAsset* asset_ = nullptr;
};

}  // namespace mk::gui
