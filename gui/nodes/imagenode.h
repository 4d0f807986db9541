#pragma once

// The node that draws one picture: a chip or a rectangle of an image asset, a rectangle of an engine
// texture the application hands in, a plain rectangle in the draw colour, or a picture the
// application draws itself each frame (external mode, fitted into the node's box by its aspect).

#include <array>
#include <cstdint>
#include <memory>

#include "gui/nodes/picturenode.h"
#include "gui/nutmeg/nmtexture.h"

namespace mk::gui {

class PropertyReader;

class ImageNode : public GuiPictureNode, public IImageNode {
public:
  enum : uint8_t {
    kFlipH = 1u << 0,
    kFlipV = 1u << 1,
    kNoTexture = 1u << 2,
    kGrayscale = 1u << 3,
    kExternal = 1u << 4,
    kReserved = 1u << 5,
    kExternalPlaced = 1u << 6,
  };

  explicit ImageNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr) : GuiPictureNode(layer, parent) {}

  // "ImageAssetLabel", "ChipIndex", "FlipH", "FlipV" and "NoTexture".
  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IImageNode* queryImageNode() override { return this; }
  ImageNode* asImageNode() override { return this; }
  int32_t getType() const override { return 4; }
  // The node keys, then the image keys from "ImageAssetLabel" on.
  const GuiElement* load(const GuiElement* element) override;
  // None in external mode, where the application owns the colour.
  const GuiNodeMatrix* getColorMatrix() const override;
  void setColorMatrix(const GuiNodeMatrix& matrix) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  void onUpdate(float dt) override;
  void draw() override;
  void drawShadow() override;

  // The image facet. A texture handle is the engine's zvk texture, as an integer; -1 is none.
  void setImageAsset(const nutmeg::NmQID& id) override { setAsset(id); }
  void changeImageAsset(const nutmeg::NmQID& id) override { changeAsset(id); }
  void setTextureUV(int64_t handle, float left, float top, float right, float bottom) override;
  void setTextureSize(int64_t handle, int32_t width, int32_t height, int32_t textureWidth,
                      int32_t textureHeight) override;
  void clearTexture() override {
    textureHandle_ = -1;
    wrapped_.release();
  }
  void clearImage() override;
  void setSourceRect(float left, float top, float right, float bottom) override;
  void setFlipH(bool on) override { setImageFlag(kFlipH, on); }
  void setFlipV(bool on) override { setImageFlag(kFlipV, on); }
  void setChipIndex(int32_t index) override;
  int32_t getChipIndex() const override { return chipIndex_; }
  void getSourceRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override;
  void setNoTexture(bool on) override { setImageFlag(kNoTexture, on); }
  void loadTexture() override { loadAssetTexture(); }
  void unloadTexture() override { unloadAssetTexture(); }
  void setGrayscale(bool on) override { setImageFlag(kGrayscale, on); }
  void fitSizeToImage() override;
  nutmeg::NmQID getImageAssetId() const override { return assetId(); }
  void setExternalImage(bool on) override { setImageFlag(kExternal, on); }
  void setReservedFlag(bool on) override { setImageFlag(kReserved, on); }

  uint8_t imageFlags() const { return imageFlags_; }
  int64_t textureHandle() const { return textureHandle_; }
  // The stored source rectangle; null when there is none.
  const std::array<float, 4>* sourceRect() const { return sourceRect_.get(); }

private:
  friend class ImageNodeProperties;

  void setImageFlag(uint8_t bit, bool on) { imageFlags_ = on ? uint8_t(imageFlags_ | bit) : uint8_t(imageFlags_ & ~bit); }
  void storeSourceRect(float left, float top, float right, float bottom);
  // The picture into the node's rectangle through `matrix`: texture, asset or plain rectangle.
  void drawPicture(const GuiNodeMatrix& matrix) const;

  std::unique_ptr<std::array<float, 4>> sourceRect_;
  int64_t textureHandle_ = -1;
  // The drawing layer's wrapper of the texture handle last drawn.
  mutable nutmeg::NmRefCounted<nutmeg::dw::NmTexture> wrapped_;
  mutable int64_t wrappedHandle_ = -1;
  int16_t chipIndex_ = 0;
  uint8_t imageFlags_ = 0;
  // The box an external picture is fitted into, taken once.
  std::array<float, 2> externalBox_{};
};

}  // namespace mk::gui
