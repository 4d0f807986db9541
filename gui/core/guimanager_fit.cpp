// Fitting a design to the screen, the projection, the draw pass, the present step and the colour
// filter of GuiManager.

#include "core/guimanager.h"

namespace mk::gui {

void GuiManager::fillColorMatrices() {
  grayMatrix_ = kGuiIdentity;
  for (GuiMatrix& matrix : filterMatrix_) matrix = kGuiIdentity;
}

void GuiManager::setAspectLimits(int32_t a, int32_t b, int32_t /*c*/, int32_t /*d*/) { aspectLimits_ = {a, b}; }

float GuiManager::computeFitScale(int32_t /*designWidth*/, int32_t /*designHeight*/) const { return 1.0f; }

std::array<float, 4> GuiManager::computeAnchoredPosition(const float* position, float /*offset*/,
                                                         int32_t /*designWidth*/, int32_t /*designHeight*/,
                                                         uint32_t /*anchor*/) const {
  return {position[0], position[1], 0.0f, 1.0f};
}

std::array<int32_t, 4> GuiManager::getContentScreenRect() const { return {0, 0, size_[0], size_[1]}; }

bool GuiManager::isLetterboxed() const { return false; }

void GuiManager::draw(uint32_t /*pass*/, const float* /*viewProjection*/) {}

GuiMatrix GuiManager::makeLookAtViewProjection(float /*offsetX*/, float /*offsetY*/, float /*eyeX*/, float /*eyeY*/,
                                               float /*eyeZ*/, uint8_t /*apply*/) {
  return kGuiIdentity;
}

void GuiManager::present(uint8_t /*drawBars*/, int32_t /*r*/, int32_t /*g*/, int32_t /*b*/, int32_t /*a*/) {}

void GuiManager::applyColorMatrix(const float* /*colorMatrix*/) const {}

GuiMatrix GuiManager::getColorFilterMatrix() const {
  if (colorFilterMode_ >= 1 && colorFilterMode_ <= 3) return filterMatrix_[size_t(colorFilterMode_ - 1)];
  return kGuiIdentity;
}

}  // namespace mk::gui
