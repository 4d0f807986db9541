#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "game/script/adv_definition_readers.h"

namespace brisk::game {

class AdvScriptEngine;

// The shooting HUD's description file ("<data folder>/hud/hud.xml"): the damage figures of the
// player's mech, its armor overlays and the HUD screen layouts ("os" elements) with their parts,
// named colours and weapons. Coordinates are pixels of a 1280 x 720 screen from its centre; colours
// four floats on a 0 to 255 scale.

// An image or text part: "part" elements.
using AdvHudPart = AdvPartSpec;
// A named colour: "style" elements.
using AdvHudStyle = AdvStyleSpec;

// A damage-status figure: one part per body part, found among its "part" children by these ids (a
// missing one is a part with the defaults).
struct AdvHudStatus {
  enum Slot : size_t {
    kBase, kHead, kBody, kWaist, kArmLeft, kArmRight, kLegLeft, kLegRight, kJumpLeft, kJumpRight, kJetLeft, kJetRight,
  };
  static constexpr const char* kSlotNames[12] = {"base",    "head",     "body",     "waist",     "armLeft", "armRight",
                                                 "legLeft", "legRight", "jumpLeft", "jumpRight", "jetLeft", "jetRight"};
  std::string id;
  std::array<AdvHudPart, 12> parts{};
};

// An armor overlay: its "base" and "body" parts.
struct AdvHudArmor {
  enum Slot : size_t { kBase, kBody };
  static constexpr const char* kSlotNames[2] = {"base", "body"};
  std::string id;
  std::array<AdvHudPart, 2> parts{};
};

// A weapon of a layout: its ammunition and the images of its loaded (val) and empty (emp) racks.
struct AdvHudWeapon {
  std::string id;
  int32_t max_ammo = 0;
  std::string l_val;
  std::string r_val;
  std::string l_emp;
  std::string r_emp;
};

// A HUD screen layout: the first part and style of an id are kept, the last weapon of an id.
struct AdvHudOs {
  std::string id;
  float width = 0.0f;
  float height = 0.0f;
  std::map<std::string, AdvHudPart> parts;
  std::map<std::string, AdvHudStyle> styles;
  std::map<std::string, AdvHudWeapon> weapons;
};

// The whole file: statuses, armors and layouts by id, the last element of an id kept.
struct AdvHudSpec {
  std::map<std::string, AdvHudStatus> statuses;
  std::map<std::string, AdvHudArmor> armors;
  std::map<std::string, AdvHudOs> layouts;
};

// Reads the file's text into the engine's HUD table under the key (the file's path); a second read
// under a key overwrites that record in place, so its holders see the new contents. A text that does
// not parse leaves the table as it was, reports the parser's text to the engine's warning sink and
// answers false.
bool readMechSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);

}  // namespace brisk::game
