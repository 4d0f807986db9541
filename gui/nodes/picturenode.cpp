/*
 * Ties a node to an image asset through a label and provides the colour, blend and matrix steps
 * its drawing subclasses share. The label is stored even when the layer's table has no such asset,
 * so a later resolveAssets can still find it. Assets belong to the table: a node only points at
 * one and never deletes it.
 */
#include "gui/nodes/picturenode.h"

#include "gui/core/guifitting.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmdwapi.h"

namespace mk::gui {

GuiImageAssetTable* GuiPictureNode::tableOf(const GuiLayer* layer) {
  return layer != nullptr ? layer->imageAssets.get() : nullptr;
}

nutmeg::NmQID GuiPictureNode::assetId() const { return asset_ != nullptr ? asset_->label() : assetId_; }

void GuiPictureNode::resolveAssets() {
  if (assetId_.isEmpty() || asset_ != nullptr) return;
  if (GuiImageAssetTable* table = tableOf(getLayer())) asset_ = table->find(assetId_);
}

void GuiPictureNode::registerAssets(GuiLayer* layer) {
  GuiImageAssetTable* table = tableOf(layer);
  // The copy goes to the other table only; asset_ still points into the table it was found in.
  if (asset_ != nullptr && table != nullptr && table->find(asset_->label()) == nullptr) table->addCopy(*asset_);
  GuiNode::registerAssets(layer);
}

const GuiElement* GuiPictureNode::loadWithReader(const GuiElement* element, GuiPropertyReaderKind kind) {
  const GuiElement* stop = GuiNode::load(element);
  GuiManager* manager = getManager();
  PropertyReader* reader = manager != nullptr ? manager->getPropertyReader(kind) : nullptr;
  const GuiElement* first = element != nullptr ? element->findChild("ImageAssetLabel") : nullptr;
  // A second pass over the same children: the node keys were read above, and this reader passes
  // over names it does not know.
  if (reader != nullptr && first != nullptr) reader->read(first, this);
  return stop;
}

void GuiPictureNode::readAssetLabel(const GuiElement* element) {
  const char* text = element->getText();
  GuiManager* manager = getManager();
  assetId_ = text != nullptr ? guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0) : nutmeg::NmQID();
  // Cleared before the early return, so an empty label also removes the asset of an earlier one.
  asset_ = nullptr;
  if (assetId_.isEmpty()) return;
  GuiLayer* layer = getLayer();
  GuiImageAssetTable* table = tableOf(layer);
  asset_ = table != nullptr ? table->find(assetId_) : nullptr;
  if (asset_ == nullptr && layer != nullptr) layer->assetsPending = true;
}

void GuiPictureNode::setAsset(const nutmeg::NmQID& id) {
  assetId_ = id;
  GuiImageAssetTable* table = tableOf(getLayer());
  // Unlike readAssetLabel, a miss here does not mark the layer pending.
  asset_ = table != nullptr ? table->find(id) : nullptr;
}

void GuiPictureNode::changeAsset(const nutmeg::NmQID& id) {
  assetId_ = id;
  if (asset_ != nullptr && asset_->label() == id) {
    loadAssetTexture();
    return;
  }
  GuiImageAsset* previous = asset_;
  GuiImageAssetTable* table = tableOf(getLayer());
  asset_ = table != nullptr ? table->find(id) : nullptr;
  // The new texture is requested before the old one is released. On a miss nothing is loaded, yet
  // the previous texture still goes.
  loadAssetTexture();
  if (previous != nullptr) previous->releaseTexture(false);
}

void GuiPictureNode::loadAssetTexture() {
  if (asset_ != nullptr && !asset_->isLoaded() && !asset_->filePath().empty()) asset_->loadTexture();
}

void GuiPictureNode::unloadAssetTexture() {
  // asset_ stays set, so loadAssetTexture can be called for it again.
  if (asset_ != nullptr) asset_->releaseTexture(false);
}

void GuiPictureNode::copyPicture(const GuiPictureNode& from) {
  GuiLayer* layer = getLayer();
  GuiImageAssetTable* table = tableOf(layer);
  // Looked up by label instead of copying the pointer, since the other node may belong to a layer
  // with its own table.
  asset_ = table != nullptr ? table->find(from.assetId_) : nullptr;
  if (asset_ == nullptr && !from.assetId_.isEmpty() && layer != nullptr) layer->assetsPending = true;
  colorMatrix_ = from.colorMatrix_;
  assetId_ = from.assetId_;
}

const GuiNodeMatrix* GuiPictureNode::drawMatrix() const {
  GuiManager* manager = getManager();
  if (manager != nullptr && manager->isRenderTargetPass() != 0) return getOffscreenMatrix();
  return getWorldMatrix();
}

void GuiPictureNode::beginBlend() const {
  if ((flags() & kAdditive) != 0) nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ADD_ALPHA);
}

void GuiPictureNode::endBlend() const {
  // Sets plain alpha rather than the mode that was active before, so these pairs cannot be nested
  // inside another blend mode.
  if ((flags() & kAdditive) != 0) nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
}

void GuiPictureNode::applyShadowColor() const {
  const GuiLayer* layer = getLayer();
  // Without a layer the node's own colour is used alone.
  const GuiNodeMatrix color = layer != nullptr ? multiplyMatrix(colorMatrix_, layer->shadowColorMatrix) : colorMatrix_;
  nutmeg::NmDwApi::setColorMatrix(color.data());
}

bool GuiPictureNode::shadowMatrix(GuiNodeMatrix& out) const {
  const GuiNodeMatrix* matrix = drawMatrix();
  // On false `out` is left untouched, so callers must not draw with it.
  if (matrix == nullptr) return false;
  const GuiLayer* layer = getLayer();
  out = layer != nullptr ? multiplyMatrix(*matrix, layer->shadowOffsetMatrix) : *matrix;
  return true;
}

}  // namespace mk::gui
