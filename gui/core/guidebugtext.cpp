/*
 * Turns each text into a texture once, in addLine, and later draws the kept textures as a
 * right-aligned block. setScreen must come before both: it gives the width passed on for rendering
 * and the edges that draw aligns to. Each line's colour travels through the shared draw
 * environment, which drawTexturedRect reads.
 */
#include "gui/core/guidebugtext.h"

#include <algorithm>

#include "gui/core/guidraw.h"
#include "gui/core/guifontholder.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

int32_t GuiDebugText::addLine(GuiFontHolder* fontHolder, const char* fontLabel, const float* color, const char* text) {
  if (fontHolder == nullptr) return 0;
  if (text == nullptr || fontLabel == nullptr) return 1;
  // Proportional: the texture is as wide as the drawn glyphs, so that each line ends at the area's
  // right edge (the minimum advance of the other layouts leaves Latin lines far short of it).
  nutmeg::NmRefCounted<GuiTextImage> image =
      fontHolder->createTextImage(nutmeg::NmQID(fontLabel), nutmeg::NmQID(), text, kFontSize, 0, 0, 0, screenWidth, 0, 0,
                                  0, 0, 0, GuiFontManager::kProportional);
  if (image.get() != nullptr && image->hasPixels() && image->mainTexture.get() != nullptr) {
    Line line;
    line.texture = image->mainTexture;
    if (color != nullptr) line.color = {color[0], color[1], color[2], color[3]};
    lines.push_back(std::move(line));
    ++count;
  }
  // `count` mirrors lines.size(), so whatever adds or removes a line must change both; a 41st line
  // drops the first.
  while (count > kMaxLines) {
    lines.pop_front();
    --count;
  }
  return 1;
}

void GuiDebugText::draw() {
  if (lines.empty()) return;
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  nutmeg::NmDwApi::setColorMatrix(kIdentity);
  float total = 0.0f;
  for (const Line& line : lines) total += float(line.texture->height());
  float y = areaBottom - total;
  nutmeg::dw::NmDrawEnv* env = nutmeg::NmDwApi::getDrawEnv();
  for (const Line& line : lines) {
    const float width = float(line.texture->width()), height = float(line.texture->height());
    if (env != nullptr) std::copy(line.color.begin(), line.color.end(), env->color);
    const float rect[4] = {areaRight - width, y, areaRight, y + height};
    GuiDraw::drawTexturedRect(const_cast<nutmeg::dw::NmTexture*>(line.texture.get()), GuiDraw::unitUvRect(), rect,
                              kIdentity, nullptr);
    y += height;
  }
  // Back to white, so that later draws do not inherit the last line's colour.
  if (env != nullptr) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(white, white + 4, env->color);
  }
  nutmeg::NmDwApi::flush();
  nutmeg::NmDwApi::setScissor(false, 0, 0, 0, 0);
}

}  // namespace mk::gui
