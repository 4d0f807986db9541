#pragma once

#include "game/dataspec/adv_hud_specs.h"

namespace brisk::game {

class AdvItemSprite;

// The part or named colour of that id in a HUD layout; null when either is missing.
const AdvHudPart* findHudPart(const AdvHudOs* layout, const char* id);
const AdvHudStyle* findHudStyle(const AdvHudOs* layout, const char* id);

// The element's colour is the style's (0 to 255 a channel) over 255; nothing without either.
void applyHudStyle(AdvItemSprite* item, const AdvHudStyle* style);
// The colour between two styles at t (not clamped), over 255; nothing unless all three exist.
void blendHudStyles(AdvItemSprite* item, const AdvHudStyle* from, const AdvHudStyle* to, float t);

// The element's colour as set (white until a style is applied).
AdvVec4 hudElementColor(const AdvItemSprite* item);
// The element's height: its picture's height times its scale (0 without an element).
float hudElementHeight(const AdvItemSprite* item);

}  // namespace brisk::game
