// Fitting a design to the screen, the projection, the draw pass, the present step and the colour
// filter of GuiManager. The geometry itself is computed in guifitting.

#include "gui/core/guibehavior.h"
#include "gui/core/guicursor.h"
#include "gui/core/guicursorbracket.h"
#include "gui/core/guidebugtext.h"
#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/input/guifocusmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmdwapi.h"

namespace mk::gui {

namespace {

// Takes a fresh snapshot of the manager on each call, so the fitting functions below always work
// from the current size and limits and nothing has to be invalidated after a resize.
GuiScreenGeometry geometryOf(const GuiManager& manager) {
  GuiScreenGeometry screen;
  screen.width = manager.width();
  screen.height = manager.height();
  screen.landscapeSize = manager.landscapeSize();
  screen.portraitSize = manager.portraitSize();
  screen.aspectLimits = manager.aspectLimits();
  screen.aspectPair = manager.aspectPair();
  return screen;
}

// The lowest byte of color is red and the highest is alpha: 0xFF102030 gives r 0x30, g 0x20, b
// 0x10 and a 0xFF.
void drawBar(const GuiBar& bar, uint32_t color) {
  const auto corner = [color](float x, float y) {
    nutmeg::NmDwVertex v{};
    v.x = x;
    v.y = y;
    v.r = uint8_t(color);
    v.g = uint8_t(color >> 8);
    v.b = uint8_t(color >> 16);
    v.a = uint8_t(color >> 24);
    return v;
  };
  // Corners go in zigzag order, so the triangles 0-1-2 and 1-2-3 share a diagonal and fill the
  // rectangle. Walking around the edge instead would leave part of it uncovered.
  const nutmeg::NmDwVertex strip[4] = {corner(bar.x0, bar.y0), corner(bar.x1, bar.y0), corner(bar.x0, bar.y1),
                                       corner(bar.x1, bar.y1)};
  nutmeg::NmDwApi::drawTriStrip(strip, 4, nullptr);
}

// Bars are drawn as they are, without the colour filter, over whatever blend the frame left.
void prepareBars() {
  nutmeg::NmDwApi::flush();
  nutmeg::NmDwApi::setColorMatrix(kGuiIdentity.data());
  nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc(0));
}

}  // namespace

// Modes 1 to 3 land in slots 0 to 2, the same shift getColorFilterMatrix uses to read them back.
void GuiManager::fillColorMatrices() {
  grayMatrix_ = grayColorMatrix();
  for (int32_t mode = 1; mode <= 3; ++mode) filterMatrix_[size_t(mode - 1)] = colorFilterMatrix(mode);
}

// Limits, lock and pair go in as one value and all three are overwritten from the result, so
// whatever should survive a call has to be carried through by applyAspectLimits.
void GuiManager::setAspectLimits(int32_t a, int32_t b, int32_t c, int32_t d) {
  GuiAspectLimits current;
  current.limits = aspectLimits_;
  current.orientationLock = orientationLock_;
  current.aspectPair = aspectPair_;
  const GuiAspectLimits applied = applyAspectLimits(current, a, b, c, d, ownFontMode_ != 0);
  aspectLimits_ = applied.limits;
  orientationLock_ = applied.orientationLock;
  aspectPair_ = applied.aspectPair;
}

float GuiManager::computeFitScale(int32_t designWidth, int32_t designHeight) const {
  // The namespace qualifier is required: inside the class the plain name finds this member, which
  // hides the free function.
  return mk::gui::computeFitScale(geometryOf(*this), designWidth, designHeight);
}

// Reads position[0] and position[1] without a null check, so the caller must pass at least two
// floats.
std::array<float, 4> GuiManager::computeAnchoredPosition(const float* position, float offset, int32_t designWidth,
                                                         int32_t designHeight, uint32_t anchor) const {
  return mk::gui::computeAnchoredPosition(geometryOf(*this), position[0], position[1], offset, designWidth,
                                          designHeight, anchor);
}

std::array<int32_t, 4> GuiManager::getContentScreenRect() const {
  return mk::gui::getContentScreenRect(geometryOf(*this));
}

bool GuiManager::isLetterboxed() const {
  return mk::gui::isLetterboxed(letterboxCheck_ != 0, landscape_ != 0, orientationLock_, geometryOf(*this));
}

// Draws the active menus whose section equals pass. A non-null viewProjection must point to 16
// floats; null selects an orthographic matrix built from the screen size.
void GuiManager::draw(uint32_t pass, const float* viewProjection) {
  using nutmeg::NmDwApi;
  NmDwApi::setAttachment(nullptr);
  NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc(5));
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  // The offset moves the viewport without resizing it: origin 100 with offset 20 starts at 120 and
  // keeps the full width.
  NmDwApi::setViewport(origin_[0] + viewportOffset_[0], origin_[1] + viewportOffset_[1], size_[0], size_[1]);

  const GuiProjectionParams params = computeProjectionParams(size_[0], size_[1]);
  // Stored before the menu loop because makeLookAtViewProjection reads both projectionParams_ and
  // projection_, and expects the four values in this order.
  projectionParams_ = {params.width, params.height, params.lineScale, params.eyeDistance};
  projection_ = perspectiveProjection(size_[0], size_[1], keepProjectionAspect_ != 0);
  if (viewProjection)
    std::copy(viewProjection, viewProjection + 16, viewProjection_.begin());
  else
    viewProjection_ = screenOrthographic(size_[0], size_[1]);
  NmDwApi::setViewProjection(viewProjection_.data());

  for (GuiMenu* menu : active_) {
    GuiLayer* layer = menu->currentLayer();
    if (layer && layer->threeD) {
      // An explicit aim wins; otherwise the aim point is derived from the layer's alignment and
      // the screen size.
      const std::array<float, 2> offset =
          layer->aimGiven ? layer->aim : layerAnchorOffset(layer->aimAlignment, size_[0], size_[1]);
      menu->transform =
          makeLookAtViewProjection(offset[0], offset[1], layer->eye[0], layer->eye[1], layer->eye[2], 1);
    } else {
      // An earlier 3D menu may have left its look-at matrix set, so a flat menu puts the shared
      // one back.
      NmDwApi::setViewProjection(viewProjection_.data());
    }
    // Tested only after the matrix step, so a 3D menu that is skipped here still gets its
    // transform refreshed in every pass.
    if (menu->paused != 0 || menu->section != int32_t(pass) || menu->updated == 0) continue;
    // The start and end callbacks run as a pair even when the menu has no current layer.
    if (behavior_) behavior_->onDrawStart(menu);
    if (layer) layer->draw();
    if (behavior_) behavior_->onDrawEnd(menu);
  }

  NmDwApi::setViewProjection(viewProjection_.data());
  NmDwApi::flush();
  NmDwApi::setScissor(false, 0, 0, 0, 0);
  NmDwApi::setAttachment(nullptr);
}

// Depends on the projection state stored by the last draw. A nonzero apply also makes the result
// current for later drawing; zero only returns it.
GuiMatrix GuiManager::makeLookAtViewProjection(float offsetX, float offsetY, float eyeX, float eyeY, float eyeZ,
                                               uint8_t apply) {
  const GuiProjectionParams params{projectionParams_[0], projectionParams_[1], projectionParams_[2],
                                   projectionParams_[3]};
  const GuiMatrix out =
      lookAtViewProjection(params, projection_, size_[0], size_[1], offsetX, offsetY, eyeX, eyeY, eyeZ);
  if (apply != 0) nutmeg::NmDwApi::setViewProjection(out.data());
  return out;
}

// The order sets what covers what: cursor first, then bars, then debug text on top.
void GuiManager::present(uint8_t drawBars, int32_t r, int32_t g, int32_t b, int32_t a) {
  if (cursorEnabled_ != 0 && cursor_ && !focusManager_->isSuspended()) GuiCursorDrawBracket::drawCursor(*cursor_);

  if (drawBars != 0) {
    // The content of the last active menu that has one.
    const std::array<int32_t, 4>* content = nullptr;
    for (int32_t i = active_.count - 1; i >= 0 && !content; --i) {
      const GuiLayer* layer = active_.items[size_t(i)]->currentLayer();
      // An all-zero rectangle counts as no content, and the search moves on to the menu before it.
      // The pointer refers to the layer's own rectangle, not a copy.
      if (layer && layer->screenRect() != std::array<int32_t, 4>{}) content = &layer->screenRect();
    }
    if (content) {
      const uint32_t color = packBarColor(r, g, b, a);
      const GuiBars bars = computeLetterboxBars(*content, size_[0], size_[1]);
      for (int32_t i = 0; i < bars.count; ++i) {
        // State is set up once per pair, and the second bar reuses it.
        if (bars.bars[size_t(i)].firstOfPair) prepareBars();
        drawBar(bars.bars[size_t(i)], color);
      }
    }
  }

  if (debugText_) debugText_->draw();
}

void GuiManager::applyColorMatrix(const float* colorMatrix) const {
  GuiMatrix matrix;
  std::copy(colorMatrix, colorMatrix + 16, matrix.begin());
  nutmeg::NmDwApi::setColorMatrix(filteredColorMatrix(colorFilterMode_, matrix).data());
}

// A mode outside 1 to 3 yields the identity, so the table is never indexed out of range; mode 2
// reads slot 1.
GuiMatrix GuiManager::getColorFilterMatrix() const {
  if (colorFilterMode_ >= 1 && colorFilterMode_ <= 3) return filterMatrix_[size_t(colorFilterMode_ - 1)];
  return kGuiIdentity;
}

}  // namespace mk::gui
