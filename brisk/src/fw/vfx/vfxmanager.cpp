/*
 * Draws two full-screen layers: a fade to or from black, and a picture fitted to the screen. A
 * fade is started, advanced by update and drawn by drawFade, unless a scene effect object carries
 * it, in which case drawFade stays out of the way until update has finished it. A picture is
 * decoded into a texture by loadPicture and drawn while it is marked as shown. The screen size
 * must be set before the picture is drawn, as its placement and projection divide by it.
 */
#include "brisk/fw/vfx/vfxmanager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/world/scene/sceneobject.h"
#include "brisk/fw/world/scene/scenevfx.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmtexture.h"

namespace brisk::fw::vfx {

namespace {

using nutmeg::NmDwApi;
using nutmeg::NmDwVertex;

VfxManager* liveInstance = nullptr;

// Used as the projection for the fade, whose corners are given in clip space from -1 to 1.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Clamps before converting, since a float outside the byte's range has no defined conversion. The
// fraction is cut: 0.5 gives 127.
uint8_t alphaByte(float value) {
  const float scaled = value * 255.0f;
  return scaled >= 255.0f ? 255 : scaled > 0.0f ? uint8_t(scaled) : 0;
}

}  // namespace

VfxManager::VfxManager() { liveInstance = this; }

VfxManager::~VfxManager() {
  // A newer manager may have taken the place already; then it must stay.
  if (liveInstance == this) liveInstance = nullptr;
}

VfxManager* VfxManager::instance() { return liveInstance; }

void VfxManager::fadeToBlack(float length, const nutmeg::NmQID& object) { startFade(length, object, false); }

void VfxManager::fadeFromBlack(float length, const nutmeg::NmQID& object) { startFade(length, object, true); }

void VfxManager::startFade(float length, const nutmeg::NmQID& object, bool fromBlack) {
  if (!object.isEmpty()) {
    // The id is kept even when no such object or effect is found, and drawFade draws nothing until
    // update clears it.
    fadeObject_ = object;
    world::scene::SceneObject* found = world_ ? world_->findObject(object) : nullptr;
    if (world::scene::SceneVfx* effect = found ? found->asVfx() : nullptr) {
      effect->play();
      effect->setUserValue(true);
      effect->setFlagB(true);
      effect->setFollowView(true);
    }
  }
  length_ = length;
  elapsed_ = 0.0f;
  fromBlack_ = fromBlack;
}

void VfxManager::update(float frameTime) {
  if (elapsed_ < length_) elapsed_ += frameTime;
  // Runs once per object fade: the effect's user value, set at the start, is taken back and the id
  // cleared. The object is looked up again because it may have gone in the meantime.
  if (!fadeObject_.isEmpty() && elapsed_ >= length_) {
    world::scene::SceneObject* found = world_ ? world_->findObject(fadeObject_) : nullptr;
    if (world::scene::SceneVfx* effect = found ? found->asVfx() : nullptr) effect->setUserValue(false);
    fadeObject_ = nutmeg::NmQID();
  }
}

void VfxManager::setScreenSize(int width, int height) {
  width_ = width;
  height_ = height;
}

// After a fade to black has ended the level stays 1, so the screen remains black until another
// fade starts; a fade from black ends at 0 and draws nothing.
void VfxManager::drawFade() {
  if (!fadeObject_.isEmpty()) return;
  // A zero-length fade has ended at once.
  float level = length_ > 0.0f ? std::min(elapsed_ / length_, 1.0f) : 1.0f;
  // With length 2 and 0.5 elapsed the level is 0.25, or 0.75 from black, which alphaByte turns
  // into 191.
  if (fromBlack_) level = 1.0f - level;
  fadeLevel_ = level;
  if (!(level > 0.0f)) return;
  const uint8_t a = alphaByte(level);
  // Strip order: top left, bottom left, top right, bottom right. The colour is black and just the
  // alpha varies.
  const NmDwVertex quad[4] = {{-1, 1, 0, 0, 0, 0, 0, 0, a},
                              {-1, -1, 0, 0, 1, 0, 0, 0, a},
                              {1, 1, 0, 1, 0, 0, 0, 0, a},
                              {1, -1, 0, 1, 1, 0, 0, 0, a}};
  NmDwApi::setViewProjection(kIdentity);
  NmDwApi::setColorMatrix(kIdentity);
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  NmDwApi::drawTriStrip(quad, 4, nullptr);
}

void VfxManager::loadPicture(const char* path, float alpha) {
  // The lower-case copy serves the test of the type alone; the file is read by the path as given.
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const bool png = lower.find(".png") != std::string::npos;
  if (!png && lower.find(".webp") == std::string::npos) return;
  std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(path);
  if (!file) return;
  pictureAlpha_ = alpha;
  // The decoders take a block of their own and free it when they succeed.
  void* data = nutmeg::NmMemoryObjectAttr::operator new(size_t(file->size()));
  if (data == nullptr) return;
  std::memcpy(data, file->data(), size_t(file->size()));
  int32_t width = 0, height = 0;
  void* pixels = png ? nutmeg::NmDecodePng(data, size_t(file->size()), &width, &height)
                     : nutmeg::NmDecodeWebp(data, size_t(file->size()), &width, &height);
  if (pixels == nullptr) {
    // The failed decoder left the block to us.
    nutmeg::NmMemoryObjectAttr::operator delete(data);
    return;
  }
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture =
      nutmeg::dw::NmTexture::create(nutmeg::dw::NmPixelRGBA8, width, height, pixels, true, false);
  nutmeg::NmFreeImage(pixels);
  // The earlier picture is replaced only when a new texture exists.
  if (texture.get() != nullptr) picture_ = texture;
}

void VfxManager::releasePicture() { picture_.release(); }

// Fits the picture inside the screen, keeping its proportions and centring it; picture sizes must
// not be zero. An 800x600 picture on 1920x1080 would need a height of 1440, so the height rules
// instead: width 1440, x 240.
VfxManager::Placement VfxManager::letterbox(float screenWidth, float screenHeight, float pictureWidth,
                                            float pictureHeight) {
  if (screenHeight > screenWidth / pictureWidth * pictureHeight) {
    const float height = screenWidth / pictureWidth * pictureHeight;
    return {0.0f, (screenHeight - height) * 0.5f, screenWidth, height};
  }
  const float width = screenHeight / pictureHeight * pictureWidth;
  return {(screenWidth - width) * 0.5f, 0.0f, width, screenHeight};
}

void VfxManager::drawPicture() {
  if (!pictureShown_ || picture_.get() == nullptr) return;
  NmDwApi::flush();
  NmDwApi::setScissor(false, 0, 0, 0, 0);
  const float w = float(width_), h = float(height_);
  const Placement p = letterbox(w, h, float(picture_->width()), float(picture_->height()));
  const uint8_t a = alphaByte(pictureAlpha_);
  const NmDwVertex quad[4] = {{p.x, p.y, 0, 0, 0, 255, 255, 255, a},
                              {p.x, p.y + p.height, 0, 0, 1, 255, 255, 255, a},
                              {p.x + p.width, p.y, 0, 1, 0, 255, 255, 255, a},
                              {p.x + p.width, p.y + p.height, 0, 1, 1, 255, 255, 255, a}};
  // Pixels of the screen, origin top left, y down.
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  NmDwApi::setViewport(0, 0, width_, height_);
  NmDwApi::setViewProjection(projection);
  NmDwApi::setColorMatrix(kIdentity);
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  NmDwApi::drawTriStrip(quad, 4, picture_.get());
  NmDwApi::setScissor(false, 0, 0, 0, 0);
}

}  // namespace brisk::fw::vfx
