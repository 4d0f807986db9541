/*
 * Holds the choice of picture and draws it into the node's rectangle. The setters mostly just
 * store state; drawPicture later picks the first source present: texture handle, then asset, then
 * plain rectangle. draw() and drawShadow() share that method and differ in the matrix and colours
 * they set up before it. In external mode drawPicture is bypassed: onUpdate fits the node to the
 * size the application reports, and draw() hands the screen rectangle to the application's
 * callback.
 */
#include "gui/nodes/imagenode.h"

#include <cstdint>

#include "gui/core/guidraw.h"
#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui {

// The "ImageNode" key handlers; each lets the walk go on.
class ImageNodeProperties {
public:
  static void registerAll(PropertyReader& reader) {
    reader.add("ImageAssetLabel", [](GuiNode* node, const GuiElement* e) {
      if (ImageNode* image = node->asImageNode()) image->readAssetLabel(e);
      return true;
    });
    // Written straight to the field, cut to 16 bits, without the range check of setChipIndex, so
    // the key does not depend on the asset being known yet.
    reader.add("ChipIndex", [](GuiNode* node, const GuiElement* e) {
      if (ImageNode* image = node->asImageNode()) image->chipIndex_ = int16_t(e->getInt());
      return true;
    });
    reader.add("FlipH", [](GuiNode* node, const GuiElement* e) { return flag(node, e, ImageNode::kFlipH); });
    reader.add("FlipV", [](GuiNode* node, const GuiElement* e) { return flag(node, e, ImageNode::kFlipV); });
    reader.add("NoTexture", [](GuiNode* node, const GuiElement* e) { return flag(node, e, ImageNode::kNoTexture); });
  }

private:
  static bool flag(GuiNode* node, const GuiElement* element, uint8_t bit) {
    if (ImageNode* image = node->asImageNode()) image->setImageFlag(bit, element->getBool(false));
    return true;
  }
};

void ImageNode::registerProperties(PropertyReader& reader) { ImageNodeProperties::registerAll(reader); }

const GuiElement* ImageNode::load(const GuiElement* element) {
  return loadWithReader(element, GuiPropertyReaderKind::Image);
}

const GuiNodeMatrix* ImageNode::getColorMatrix() const {
  return (imageFlags_ & kExternal) != 0 ? nullptr : GuiPictureNode::getColorMatrix();
}

// In external mode the matrix is dropped, not kept for when the mode ends.
void ImageNode::setColorMatrix(const GuiNodeMatrix& matrix) {
  if ((imageFlags_ & kExternal) == 0) GuiPictureNode::setColorMatrix(matrix);
}

GuiNode* ImageNode::clone(GuiNode* parent) { return cloneAs<ImageNode>(parent); }

void ImageNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  ImageNode* from = source != nullptr ? source->asImageNode() : nullptr;
  if (from == nullptr || from == this) return;
  copyPicture(*from);
  imageFlags_ = from->imageFlags_;
  chipIndex_ = from->chipIndex_;
  // The copy gets a rectangle of its own, so later changes to one node do not reach the other.
  if (from->sourceRect_) {
    sourceRect_ = std::make_unique<std::array<float, 4>>(*from->sourceRect_);
  } else {
    sourceRect_.reset();
  }
}

// The four numbers have no unit of their own: setTextureUV stores texture coordinates,
// setSourceRect stores asset pixels. Whoever reads them must know which source is in use.
void ImageNode::storeSourceRect(float left, float top, float right, float bottom) {
  if (!sourceRect_) sourceRect_ = std::make_unique<std::array<float, 4>>();
  *sourceRect_ = {left, top, right, bottom};
}

void ImageNode::setTextureUV(int64_t handle, float left, float top, float right, float bottom) {
  textureHandle_ = handle;
  // The flips are worked into the stored edges because drawPicture passes the flip flags only to
  // an asset. With kFlipH, left 0 and right 0.5 are stored as 0.5 and 0; changing the flag
  // afterwards does not alter them.
  if ((imageFlags_ & kFlipH) != 0) std::swap(left, right);
  if ((imageFlags_ & kFlipV) != 0) std::swap(top, bottom);
  storeSourceRect(left, top, right, bottom);
}

void ImageNode::setTextureSize(int64_t handle, int32_t width, int32_t height, int32_t textureWidth,
                               int32_t textureHeight) {
  // Showing 100 x 50 of a 200 x 200 texture gives right 0.5 and bottom 0.25. A texture size of 0
  // gives 0 instead of a division by zero.
  const float right = textureWidth != 0 ? float(width) / float(textureWidth) : 0.0f;
  const float bottom = textureHeight != 0 ? float(height) / float(textureHeight) : 0.0f;
  setTextureUV(handle, 0.0f, 0.0f, right, bottom);
}

void ImageNode::clearImage() {
  clearTexture();
  // Comes before asset_ is cleared, since afterwards the node no longer knows whose texture to
  // release.
  unloadTexture();
  asset_ = nullptr;
  sourceRect_.reset();
}

void ImageNode::setSourceRect(float left, float top, float right, float bottom) {
  // The asset must be set first: without one the call is ignored, as there is no size to replace a
  // zero edge. For a picture 64 wide, left 8 and right 0 store 8 to 64.
  if (asset_ == nullptr) return;
  int32_t width = 0, height = 0;
  asset_->getSize(width, height);
  storeSourceRect(left, top, right == 0.0f ? float(width) : right, bottom == 0.0f ? float(height) : bottom);
}

void ImageNode::setChipIndex(int32_t index) {
  // Without an asset there is no chip count to test against, so the index is taken unchecked. A
  // refused index leaves the earlier chip in place.
  if (asset_ != nullptr && (index < 0 || index >= asset_->chipCount())) {
    nutmeg::NmLogError("未解決のチップインデックス : %s:%d", asset_->label().text, index);
    return;
  }
  chipIndex_ = int16_t(index);
}

void ImageNode::getSourceRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
  if (asset_ == nullptr) return;
  // A stored rectangle takes precedence over the chip, and its fractions are cut off: 10.9 is
  // reported as 10.
  if (sourceRect_) {
    left = int32_t((*sourceRect_)[0]);
    top = int32_t((*sourceRect_)[1]);
    right = int32_t((*sourceRect_)[2]);
    bottom = int32_t((*sourceRect_)[3]);
  } else if (const GuiImageChip* chip = asset_->chip(chipIndex_)) {
    left = chip->x;
    top = chip->y;
    right = chip->x + chip->width;
    bottom = chip->y + chip->height;
  } else {
    left = top = 0;
    asset_->getFullSize(right, bottom);
  }
}

void ImageNode::fitSizeToImage() {
  if (asset_ == nullptr) return;
  int32_t width = 0, height = 0;
  asset_->getFullSize(width, height);
  setSize(float(width), float(height));
}

void ImageNode::onUpdate(float /*dt*/) {
  if ((imageFlags_ & kExternal) == 0) return;
  // The box is read once because setSize below overwrites the node's size; reading it each frame
  // would fit the picture into its own last result. While an anchor is pending the reading waits
  // for a later update.
  if ((imageFlags_ & kExternalPlaced) == 0) {
    if ((flags() & kAnchorPending) != 0) return;
    getSize(externalBox_[0], externalBox_[1]);
    setFlags(flags() & ~kFit);
    imageFlags_ |= kExternalPlaced;
  }
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  const GuiExternalImageSizeCallback& size = manager->externalImageSizeCallback();
  if (!size) return;
  int32_t width = 0, height = 0;
  size(&width, &height);
  // A portrait picture keeps the node as it is.
  if (width <= 0 || height <= 0 || width < height) return;
  const float boxW = externalBox_[0], boxH = externalBox_[1];
  const float aspect = float(width) / float(height);
  float w = boxW, h = boxH;
  // A 400 x 200 box with a 300 x 200 picture is too wide, so w becomes 300 and x 50. With a 400 x
  // 100 picture the width stays, h becomes 100 and y 50.
  if (boxH > 0.0f && boxW / boxH > aspect) {
    w = boxH * aspect;
  } else {
    h = boxW * float(height) / float(width);
  }
  setPosition((boxW - w) * 0.5f, (boxH - h) * 0.5f);
  setSize(w, h);
}

void ImageNode::drawPicture(const GuiNodeMatrix& matrix) const {
  float w = 0, h = 0;
  getSize(w, h);
  const float rect[4] = {0.0f, 0.0f, w, h};
  const int32_t* clip = getClipRect()->data();
  // Only -1 means no texture, so a handle of 0 still takes this branch and hides the asset.
  if (textureHandle_ != -1) {
    // The wrapper is made again only when the handle changes.
    if (wrappedHandle_ != textureHandle_ || wrapped_.get() == nullptr) {
      auto* handle = reinterpret_cast<zvk::Texture*>(uintptr_t(textureHandle_));
      const zvkTextureDesc* desc = handle != nullptr ? zvkGetTextureDesc(handle) : nullptr;
      const int16_t tw = desc != nullptr ? int16_t(desc->extent.width) : 0;
      const int16_t th = desc != nullptr ? int16_t(desc->extent.height) : 0;
      wrapped_ = nutmeg::dw::NmTexture::wrap(handle, tw, th);
      wrappedHandle_ = textureHandle_;
    }
    // Texture coordinates as the quad takes them: (left, bottom) at (x0, y1), (right, top) at (x1, y0).
    float uv[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    if (sourceRect_) {
      const std::array<float, 4>& s = *sourceRect_;
      // Four zeros count as no rectangle and show the whole texture.
      if (s[0] != 0 || s[1] != 0 || s[2] != 0 || s[3] != 0) {
        uv[0] = s[0];
        uv[1] = s[3];
        uv[2] = s[2];
        uv[3] = s[1];
      }
    }
    GuiDraw::drawTexturedRect(wrapped_.get(), uv, rect, matrix.data(), clip);
  } else if (asset_ != nullptr) {
    asset_->draw(sourceRect_ ? sourceRect_->data() : nullptr, rect, matrix.data(), clip, chipIndex_,
                 (imageFlags_ & kFlipH) != 0, (imageFlags_ & kFlipV) != 0);
  } else if ((imageFlags_ & kNoTexture) != 0) {
    const nutmeg::dw::NmDrawEnv* env = nutmeg::NmDwApi::getDrawEnv();
    GuiDraw::fillRect(rect, matrix.data(), env != nullptr ? env->colorWord() : 0xFFFFFFFFu, clip);
  }
}

void ImageNode::draw() {
  GuiManager* manager = getManager();
  const GuiNodeMatrix* matrix = drawMatrix();
  if (manager == nullptr || matrix == nullptr) return;
  const bool external = (imageFlags_ & kExternal) != 0;
  if (!external) {
    // The product is made for this draw alone; colorMatrix_ stays as it is, so switching grayscale
    // off brings the former colours back.
    const GuiNodeMatrix color =
        (imageFlags_ & kGrayscale) != 0 ? multiplyMatrix(manager->grayMatrix(), colorMatrix_) : colorMatrix_;
    manager->applyColorMatrix(color.data());
  }
  beginBlend();
  if (external) {
    const GuiExternalImageDrawCallback& callback = manager->externalImageDrawCallback();
    if (callback) {
      float w = 0, h = 0;
      getSize(w, h);
      // The box's corners on the screen.
      const GuiNodeMatrix& m = *matrix;
      // Just two opposite corners, (0, 0) and (w, h), go through the matrix. At scale 2 and offset
      // (10, 20), a 100 x 50 node gives 10, 20, 210, 120.
      const float rect[4] = {m[12], m[13], w * m[0] + h * m[4] + m[12], w * m[1] + h * m[5] + m[13]};
      // Sends out what is queued before the application draws, so that the order on the screen
      // holds.
      nutmeg::NmDwApi::flush();
      callback(rect, manager->viewProjection().data());
    }
  } else {
    drawPicture(*matrix);
  }
  endBlend();
  drawDebugFrame();
}

void ImageNode::drawShadow() {
  // The application's picture is unknown to drawPicture, so it gets no shadow here.
  if ((imageFlags_ & kExternal) != 0) return;
  GuiNodeMatrix matrix;
  if (!shadowMatrix(matrix)) return;
  applyShadowColor();
  drawPicture(matrix);
}

}  // namespace mk::gui
