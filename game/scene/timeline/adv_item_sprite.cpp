/*
 * Wraps a text texture or an image source in one sprite drawer, so that it can be placed and drawn
 * as a scene object. The factories create the item, then set the drawer's size, origin and texture
 * once from the content as it is at that moment. From then on update passes the drawer its matrix,
 * so it has to run before draw for a moved item or camera to show. The drawer is missing when its
 * creation failed, which is why its uses are guarded.
 */
#include "game/scene/timeline/adv_item_sprite.h"

#include "gui/nutmeg/nmtexture.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_camera.h"
#include "gui/text/guitextimage.h"

namespace brisk::game {

AdvItemSprite::AdvItemSprite(AdvPlayer* player, std::string drawerName, std::string name) : name_(std::move(name)) {
  if (AdvSprite* drawer = makeHandle<AdvSprite>(player, std::move(drawerName))) {
    drawer->setShaders(advSpriteVertexShader(player), advSpritePixelShader(player, kAdvSpriteShaderPlain));
    moveHandle(sprite_, drawer);
  }
}

AdvItemSprite::~AdvItemSprite() {
  releaseHandle(image_);
  text_.release();
}

AdvItemSprite* AdvItemSprite::makeText(AdvPlayer* player, const std::string& label, const std::string& drawerName,
                                       mk::gui::GuiTextImage* text, bool premultiplied) {
  AdvItemSprite* item = makeHandle<AdvItemSprite>(player, drawerName, label);
  if (!item) return nullptr;
  item->text_.assign(text);
  if (AdvSprite* drawer = item->sprite_) {
    if (premultiplied) drawer->setBlendMode(kAdvBlendPremultiplied);
    const nutmeg::dw::NmTexture* texture = text ? text->mainTexture.get() : nullptr;
    int32_t measuredWidth = 0, measuredHeight = 0;
    if (text) text->getSize(&measuredWidth, &measuredHeight, false);
    // These keep the text's measured extent, while the drawer below gets the whole texture's size.
    item->width_ = static_cast<float>(measuredWidth);
    item->height_ = static_cast<float>(measuredHeight);
    drawer->setSize(texture ? texture->width() : 0.0f, texture ? texture->height() : 0.0f);
    // The text's area starts a margin into its texture: the centre of the area, not of the texture's
    // measured part from its corner, stands on the item's place.
    const float margin = float(mk::gui::GuiTextImage::kMainMargin);
    // With a measured width of 100 the origin's x is the margin plus 50, however wide the texture
    // is.
    drawer->setOrigin(margin + item->width_ * 0.5f, margin + item->height_ * 0.5f);
    drawer->setTexture(texture ? texture->texture() : nullptr);
  }
  return item;
}

AdvItemSprite* AdvItemSprite::makeImage(AdvPlayer* player, const std::string& drawerName, AdvImageSource* source) {
  AdvItemSprite* item = makeHandle<AdvItemSprite>(player, drawerName, std::string());
  if (!item) return nullptr;
  assignHandle(item->image_, source);
  if (AdvSprite* drawer = item->sprite_) {
    // Read once: an image that is still loading leaves its size of this moment in the item. A null
    // source gives a 0 x 0 item without a texture.
    item->width_ = source ? static_cast<float>(source->getWidth()) : 0.0f;
    item->height_ = source ? static_cast<float>(source->getHeight()) : 0.0f;
    drawer->setSize(item->width_, item->height_);
    drawer->setOrigin(item->width_ * 0.5f, item->height_ * 0.5f);
    drawer->setTexture(source ? source->getTexture(0) : nullptr);
  }
  return item;
}

void AdvItemSprite::draw(zvkCommandBufferData* commandBuffer) {
  if (sprite_) sprite_->draw(commandBuffer);
}

void AdvItemSprite::update(float deltaSeconds) {
  // The placement step comes first, so that the product below uses this frame's world matrix.
  AdvObject::update(deltaSeconds, false);
  if (camera_ && sprite_) {
    const AdvMat4 matrix = mat4Multiply(camera_->orthographicViewProjection(), world_);
    sprite_->setMatrix(&matrix.m[0][0]);
  }
}

// The pointer is read on later updates with no reference held, so set null here before the camera
// goes away.
void AdvItemSprite::setCamera(const AdvCamera* camera) { camera_ = camera; }

void AdvItemSprite::setMulColor(const float color[4]) {
  if (sprite_) sprite_->setMulColor(color);
}

void AdvItemSprite::setFrameColorBuffer(zvkBufferData* buffer) {
  if (sprite_) sprite_->setExtraUniformBuffer(buffer);
}

}  // namespace brisk::game
