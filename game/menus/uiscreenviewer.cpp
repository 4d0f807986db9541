/*
 * Owns the texture the game picture is shown from and works out, frame by frame, how large the
 * nodes are and which part of the texture they show. Binding creates the texture and hands it to
 * the image nodes; after that, update measures the window and passes a region to showRegion. The
 * touch tracker turns finger events into steps, and update consumes them as pan while scrolling is
 * on. Without a texture or a GUI manager, update leaves the layout as it was.
 */
#include "game/menus/uiscreenviewer.h"

#include <algorithm>
#include <cstdlib>

#include "game/app/gamesystem.h"
#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/nodes/guinode.h"
#include "game/player/adv_player.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

using mk::gui::GuiNode;

namespace {

// The GUI's scale for the reference picture; 1 without a screen manager.
float guiScale() {
  const UiScreenManager* screens = UiScreenManager::instance();
  const float scale = screens != nullptr ? screens->computeBackdropScale() : 1.0f;
  // Callers divide by this value, so zero, negative and NaN scales are replaced by 1.
  return scale > 0.0f ? scale : 1.0f;
}

zvkInstanceData* drawHandle() { return tovGetDrawHandle(AdvPlayer::engineInstance()); }

// Returns a command buffer already open for recording, or null when creation fails. The caller
// ends, submits and destroys it.
zvkCommandBufferData* beginCommands(zvkInstanceData* device) {
  zvkCreateCommandBufferArgs create{};
  create.code = 1100;
  zvkCommandBufferData* commands = nullptr;
  if (zvkCreateCommandBuffer(device, &create, &commands) != zvkSUCCESS || commands == nullptr) return nullptr;
  zvkBeginCommandBufferArgs begin{};
  begin.code = zvkBEGIN_COMMAND_BUFFER_ARGS_CODE;
  zvkBeginCommandBuffer(commands, &begin);
  return commands;
}

}  // namespace

// ---- two-finger tracker

void UiTwoFingerTracker::onTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  // The fingers may land in separate events, so the first one's position is kept as the point the
  // drag starts from.
  if (touchCount_ == 0) {
    startX_ = x;
    startY_ = y;
  }
  touchCount_ = int8_t(touchCount_ + touchCount);
  if (touchCount_ >= 2 && !active_) {
    active_ = true;
    if (handled == nullptr || *handled == 0) {
      lastX_ = startX_;
      lastY_ = startY_;
      travelX_ = travelY_ = 0;
      stepX_ = stepY_ = 0;
      dragging_ = 0;
      tapChanged_ = false;
    }
  }
  if (handled != nullptr) *handled = active_ ? 1 : 0;
}

void UiTwoFingerTracker::onTouchMoved(int32_t x, int32_t y, int32_t touchCount) {
  // Steps are measured only while at least two fingers move; a single finger leaves the last
  // position and the travel untouched.
  if (!active_ || touchCount < 2) return;
  stepX_ = x - lastX_;
  stepY_ = y - lastY_;
  // Travel adds up absolute steps, so moving 10 forth and 10 back counts as 20, not 0.
  travelX_ += std::abs(stepX_);
  travelY_ += std::abs(stepY_);
  lastX_ = x;
  lastY_ = y;
  // Touches come in screen units. At a scale of 0.5 the threshold is 60, at a scale of 2 it is 15.
  const float threshold = kDragUnits / guiScale();
  dragging_ = float(travelX_) > threshold || float(travelY_) > threshold ? 1 : 0;
  // Movement below the threshold is dropped rather than saved up, so the picture does not jump
  // when the drag begins.
  if (dragging_ == 0) stepX_ = stepY_ = 0;
}

void UiTwoFingerTracker::onTouchEnded(int32_t, int32_t, int32_t touchCount, uint8_t* handled) {
  touchCount_ = int8_t(touchCount_ - touchCount);
  if (handled != nullptr && *handled != 0) {
    active_ = false;
    return;
  }
  if (!active_) return;
  // With a finger still down the gesture goes on; the tap is decided when the last one lifts.
  if (touchCount_ > 0) {
    if (handled != nullptr) *handled = 1;
    return;
  }
  touchCount_ = 0;
  active_ = false;
  if (dragging_ == 0) {
    tapValue_ = 1;
    tapChanged_ = true;
  }
  if (handled != nullptr) *handled = 1;
  dragging_ = 0;
}

void UiTwoFingerTracker::onTouchCancelled(int32_t, int32_t, int32_t, uint8_t*) {
  active_ = false;
  touchCount_ = 0;
  dragging_ = 0;
  stepX_ = stepY_ = 0;
  // A cancel also sets the changed bit, so the owner is told of it and reads 0 instead of 1.
  tapValue_ = 0;
  tapChanged_ = true;
}

// ---- viewer

UiScreenViewer::~UiScreenViewer() {
  if (texture_ != nullptr) zvkDestroyTexture(texture_);
}

void UiScreenViewer::onBound() {
  addPart(&col_, "col");
  addPart(&outer_, "outer");
  outer_.setImageFlag(true);
  createScreenTexture();
}

void UiScreenViewer::createScreenTexture() {
  zvkTextureData* made = nullptr;
  if (zvkInstanceData* device = drawHandle()) {
    zvkCreateTextureArgs args{};
    args.code = 1802;
    args.desc.code = 5400;
    args.desc.format = zvkFormat(16);  // 8-bit red, green, blue, alpha in that byte order
    args.desc.extent = {kTextureWidth, kTextureHeight, 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = 3;
    args.name = "qel_screen";
    // A failed creation is treated like a missing device: texture_ becomes null and the nodes lose
    // their image below.
    if (zvkCreateTexture(device, &args, &made) != zvkSUCCESS) made = nullptr;
  }
  zvkTextureData* old = texture_;
  texture_ = made;
  if (old != nullptr) zvkDestroyTexture(old);
  if (texture_ != nullptr) {
    // The nodes know the texture by its pointer value as an integer; showRegion passes the same
    // value.
    outer_.setImage(int64_t(reinterpret_cast<uintptr_t>(texture_)), int32_t(kTextureWidth), int32_t(kTextureHeight));
  } else {
    outer_.clearImage();
  }
}

void UiScreenViewer::clearScreenTexture() {
  zvkInstanceData* device = drawHandle();
  if (texture_ == nullptr || device == nullptr) return;
  zvkCommandBufferData* commands = beginCommands(device);
  if (commands == nullptr) return;
  zvkCmdDebugMarkerArgs marker{};
  marker.code = zvkCMD_DEBUG_MARKER_ARGS_CODE;
  marker.name = "Screenr_Clear";
  marker.color[0] = marker.color[1] = marker.color[2] = marker.color[3] = 1.0f;
  zvkCmdDebugMarkerBegin(commands, &marker);
  zvkCmdClearTextureArgs clear{};
  clear.code = zvkCMD_CLEAR_TEXTURE_ARGS_CODE;
  clear.texture = texture_;
  clear.range = {0, 65535, 0, 32767};
  zvkCmdClearTexture(commands, &clear);
  zvkCmdDebugMarkerEnd(commands);
  zvkEndCommandBuffer(commands);
  zvkSubmitCommandBufferArgs submit{};
  submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
  zvkSubmitCommandBuffer(commands, &submit);
  zvkWaitCommandBuffersArgs wait{};
  wait.code = zvkWAIT_COMMAND_BUFFERS_ARGS_CODE;
  wait.waitAll = 1;
  // The longest possible timeout makes this block the calling thread until the GPU is done. The
  // command buffer must not be destroyed before that.
  wait.timeout = ~0ull;
  zvkWaitCommandBuffers(1, &commands, &wait);
  zvkDestroyCommandBuffer(commands);
}

std::vector<uint8_t> UiScreenViewer::readScreenTexture() const {
  if (texture_ == nullptr) return {};
  // 1280 x 750 x 4 gives 3,840,000 bytes.
  std::vector<uint8_t> pixels(kTextureBytes);
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{kTextureWidth, kTextureHeight, 1};
  if (zvkReadTexture(texture_, &layer, &origin, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS) {
    return {};
  }
  return pixels;
}

// Only stores the new centre; the nodes show it at the next update that scrolls.
void UiScreenViewer::setCentre(int16_t x, int16_t y) {
  centre_ = {float(x), float(y)};
  portraitOffset_ = {};
  pan_ = {};
}

void UiScreenViewer::showRegion(float left, float top, float right, float bottom) {
  region_ = {left, top, right, bottom};
  const int64_t handle = int64_t(reinterpret_cast<uintptr_t>(texture_));
  for (GuiNode* node : outer_.nodes()) {
    if (mk::gui::IImageNode* image = node->queryImageNode()) image->setTextureUV(handle, left, top, right, bottom);
  }
}

void UiScreenViewer::update(double seconds) {
  UiContainerController::update(seconds);
  // Reset first, so that an early return or a layout without scrolling reports that there is
  // nothing to pan.
  canPan_ = 0;
  if (texture_ == nullptr) return;
  const UiScreenManager* screens = UiScreenManager::instance();
  mk::gui::GuiManager* gui = screens != nullptr ? screens->getGuiManager() : nullptr;
  if (gui == nullptr) return;
  const float s = guiScale();
  const std::array<int32_t, 4> rect = gui->getContentScreenRect();
  // The window's size in layout units, comparable with kPictureWidth and kPictureHeight.
  const float w = float(rect[2] - rect[0]) / s;
  const float h = float(rect[3] - rect[1]) / s;
  const int32_t orientation = gui->isLandscape();
  if (orientation == 1) {
    // Landscape uses the nodes at index 1, portrait those at index 0. All three must exist before
    // one of them is resized.
    GuiNode* self = nodeAt(1);
    GuiNode* outerNode = outer_.nodeAt(1);
    GuiNode* colNode = col_.nodeAt(1);
    if (self == nullptr || outerNode == nullptr || colNode == nullptr) return;
    const GameSystem* game = GameSystem::get();
    const bool scrolling = game != nullptr && game->scroll && !game->scrollSuspended;
    if (scrolling) {
      // Subtracting makes the picture follow the fingers: a drag to the right moves the shown
      // region left. At scale 1 a step of 96 is 96 / 1920 = 0.05 of the texture's width.
      pan_[0] -= float(col_.stepX()) / s / kPictureWidth;
      pan_[1] -= float(col_.stepY()) / s / kPictureHeight;
      // Taken at once, or the same step would be added again next frame when no new touch arrives.
      col_.takeSteps();
      for (GuiNode* node : {self, outerNode, colNode}) node->setSize(kPictureWidth, h);
      self->setPosition(0.0f, 0.0f);
      // A window taller than the picture enlarges it to fill the height and pans sideways. For h =
      // 1440, r is 0.78125, so a centre of 0 gives a base of 0.109375, the middle of the texture.
      if (h > kPictureHeight) {
        const float r = kPictureHeight / h;
        const float base = centre_[0] / kPictureWidth + (1.0f - r) / 2.0f;
        // Panning counts as possible when at least one layout unit of the picture's width lies
        // outside the window.
        canPan_ = kPictureWidth - w * r >= 1.0f ? 1 : 0;
        pan_[1] = 0.0f;
        const float u = std::clamp(base + pan_[0], 0.0f, 1.0f - r);
        showRegion(u, 0.0f, u + r, 1.0f);
        // Stores the pan after clamping, so a drag beyond the edge leaves no excess to undo before
        // the picture moves back. With base 0.109375 and a pan of 0.3, u stops at 0.21875 and the
        // pan becomes 0.109375.
        pan_[0] = u - base;
        pannedHorizontally_ = 1;
      } else {
        // A lower window shows the full width and pans up and down. For h = 900, r is 0.8 and v
        // can run from 0 to 0.2.
        const float r = h / kPictureHeight;
        const float base = centre_[1] / kPictureHeight + (1.0f - r) / 2.0f;
        canPan_ = kPictureHeight - h >= 1.0f ? 1 : 0;
        pan_[0] = 0.0f;
        const float v = std::clamp(base + pan_[1], 0.0f, std::max(0.0f, 1.0f - r));
        showRegion(0.0f, v, 1.0f, v + r);
        pan_[1] = v - base;
        pannedHorizontally_ = 0;
      }
    } else {
      if (h > kPictureHeight) {
        for (GuiNode* node : {self, outerNode, colNode}) node->setSize(w, w * kHeightShare);
        self->setPosition(0.0f, (h - w * kHeightShare) / 2.0f);
      } else {
        // Without scrolling the whole picture fits with its shape kept. For a window of 1920 x
        // 1080 it is 1843.2 wide and starts 38.4 from the left.
        for (GuiNode* node : {self, outerNode, colNode}) node->setSize(h * kPictureAspect, h);
        self->setPosition((w - h * kPictureAspect) / 2.0f, 0.0f);
      }
      // Forgets the pan, so that scrolling starts from the centre when it is turned on again.
      pan_ = {};
      showRegion(0.0f, 0.0f, 1.0f, 1.0f);
    }
  } else if (orientation == 0) {
    GuiNode* self = nodeAt(0);
    GuiNode* outerNode = outer_.nodeAt(0);
    GuiNode* colNode = col_.nodeAt(0);
    if (self == nullptr || outerNode == nullptr || colNode == nullptr) return;
    for (GuiNode* node : {self, outerNode, colNode}) node->setSize(w, w * kHeightShare);
    // At w = 1440 the height is exactly 843.75 and the offset 0; a narrower window gets a positive
    // one.
    self->setPosition(0.0f, (kPortraitHeight - w * kHeightShare) * s / 2.0f);
    portraitOffset_ = {};
    showRegion(0.0f, 0.0f, 1.0f, 1.0f);
  }
}

}  // namespace brisk::game
