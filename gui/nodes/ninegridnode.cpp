/*
 * Draws an image asset as up to nine cells cut by four border offsets, once in the node's own
 * colour and once in the layer's shadow colour. Property handlers fill the asset label and the
 * offsets during load, and clone goes through copyFrom. Both passes check size, asset and matrix
 * before they call drawCells, which uses the asset without a check of its own.
 */
#include "gui/nodes/ninegridnode.h"

#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/propertyreader.h"

namespace mk::gui {

class NineGridNodeProperties {
public:
  static void registerAll(PropertyReader& reader) {
    // loadWithReader starts the class's reader at this key, so a "RectOffset" that stands before
    // it among the siblings is not read.
    reader.add("ImageAssetLabel", [](GuiNode* node, const GuiElement* e) {
      if (NineGridNode* grid = node->asNineGridNode()) grid->readAssetLabel(e);
      return true;
    });
    // The first four values whatever their names; missing ones read 0.
    reader.add("RectOffset", [](GuiNode* node, const GuiElement* e) {
      if (NineGridNode* grid = node->asNineGridNode()) grid->offsets_ = e->getShort4();
      return true;
    });
  }
};

void NineGridNode::registerProperties(PropertyReader& reader) { NineGridNodeProperties::registerAll(reader); }

const GuiElement* NineGridNode::load(const GuiElement* element) {
  return loadWithReader(element, GuiPropertyReaderKind::NineGrid);
}

GuiNode* NineGridNode::clone(GuiNode* parent) { return cloneAs<NineGridNode>(parent); }

void NineGridNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  NineGridNode* from = source != nullptr ? source->asNineGridNode() : nullptr;
  if (from == nullptr || from == this) return;
  copyPicture(*from);
  offsets_ = from->offsets_;
}

void NineGridNode::drawCells(const GuiNodeMatrix& matrix) const {
  float W = 0, H = 0;
  getSize(W, H);
  int32_t w = 0, h = 0;
  asset_->getSize(w, h);
  const int32_t* clip = getClipRect()->data();
  // Without borders one draw maps the whole picture onto the whole node.
  if (offsets_[0] == 0 && offsets_[1] == 0 && offsets_[2] == 0 && offsets_[3] == 0) {
    const float source[4] = {0.0f, 0.0f, float(w), float(h)};
    const float rect[4] = {0.0f, 0.0f, W, H};
    asset_->draw(source, rect, matrix.data(), clip, -1, false, false);
    return;
  }
  const bool highReso = (flags() & kHighReso) != 0;
  const bool lowMode = getManager() != nullptr && getManager()->getTextureLowMode() != 0;
  float d[4], s[4];
  for (size_t i = 0; i < 4; ++i) {
    // The halvings are independent: d is in node units, s in the units of the asset's getSize. An
    // offset of 16 gives d = 8 under kHighReso and s = 8 in low texture mode.
    d[i] = highReso ? float(offsets_[i]) * 0.5f : float(offsets_[i]);
    s[i] = lowMode ? float(offsets_[i]) * 0.5f : float(offsets_[i]);
  }
  // Cell edges, so cell i runs from entry i to i + 1. W = 100 with borders 10 and 20 gives 0, 10,
  // 80, 100.
  const float dx[4] = {0.0f, d[0], W - d[2], W}, dy[4] = {0.0f, d[1], H - d[3], H};
  const float sx[4] = {0.0f, s[0], float(w) - s[2], float(w)}, sy[4] = {0.0f, s[1], float(h) - s[3], float(h)};
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      // Drops cells without extent. W = 25 with borders 10 and 20 puts the inner edges at 10 and
      // 5, so the middle column is left out.
      if (dx[column + 1] - dx[column] <= 0.0f || dy[row + 1] - dy[row] <= 0.0f) continue;
      const float rect[4] = {dx[column], dy[row], dx[column + 1], dy[row + 1]};
      const float source[4] = {sx[column], sy[row], sx[column + 1], sy[row + 1]};
      asset_->draw(source, rect, matrix.data(), clip, -1, false, false);
    }
  }
}

void NineGridNode::draw() {
  float W = 0, H = 0;
  getSize(W, H);
  GuiManager* manager = getManager();
  const GuiNodeMatrix* matrix = drawMatrix();
  // The negated comparison refuses a NaN size as well as zero and negative ones.
  if (!(W > 0.0f) || !(H > 0.0f) || asset_ == nullptr || manager == nullptr || matrix == nullptr) return;
  beginBlend();
  manager->applyColorMatrix(colorMatrix_.data());
  drawCells(*matrix);
  endBlend();
  drawDebugFrame();
}

void NineGridNode::drawShadow() {
  float W = 0, H = 0;
  getSize(W, H);
  GuiNodeMatrix matrix;
  if (!(W > 0.0f) || !(H > 0.0f) || asset_ == nullptr || !shadowMatrix(matrix)) return;
  applyShadowColor();
  drawCells(matrix);
}

}  // namespace mk::gui
