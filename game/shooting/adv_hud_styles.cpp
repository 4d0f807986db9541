/*
 * Finds parts and named colours in a HUD layout and carries a style's 0 to 255 channels into the 0
 * to 1 multiply colour of an element. The pointers handed out point into the layout's own maps, so
 * they last no longer than the layout's entries. A failed lookup gives null, which the colour
 * setters take as "leave the element as it is", so a lookup can be passed straight in.
 */
#include "game/shooting/adv_hud_styles.h"

#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_item_sprite.h"

namespace brisk::game {

const AdvHudPart* findHudPart(const AdvHudOs* layout, const char* id) {
  if (!layout) return nullptr;
  const auto found = layout->parts.find(id);
  return found == layout->parts.end() ? nullptr : &found->second;
}

const AdvHudStyle* findHudStyle(const AdvHudOs* layout, const char* id) {
  if (!layout) return nullptr;
  const auto found = layout->styles.find(id);
  return found == layout->styles.end() ? nullptr : &found->second;
}

void applyHudStyle(AdvItemSprite* item, const AdvHudStyle* style) {
  if (!item || !style) return;
  const float color[4] = {style->color.x / 255.0f, style->color.y / 255.0f, style->color.z / 255.0f,
                          style->color.w / 255.0f};
  item->setMulColor(color);
}

// Channels are mixed before the division: 255 towards 55 at t 0.5 gives 155, set as about 0.608.
void blendHudStyles(AdvItemSprite* item, const AdvHudStyle* from, const AdvHudStyle* to, float t) {
  if (!item || !from || !to) return;
  const AdvVec4& a = from->color;
  const AdvVec4& b = to->color;
  const float color[4] = {(a.x + (b.x - a.x) * t) / 255.0f, (a.y + (b.y - a.y) * t) / 255.0f,
                          (a.z + (b.z - a.z) * t) / 255.0f, (a.w + (b.w - a.w) * t) / 255.0f};
  item->setMulColor(color);
}

AdvVec4 hudElementColor(const AdvItemSprite* item) {
  if (!item || !item->sprite()) return {};
  const float* c = item->sprite()->uniforms().mulColor;
  return {c[0], c[1], c[2], c[3]};
}

float hudElementHeight(const AdvItemSprite* item) { return item ? item->height() * item->baseScale() : 0.0f; }

}  // namespace brisk::game
