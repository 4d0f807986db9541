/*
 * Turns the HUD description text into an AdvHudSpec and stores it in the engine's mechSpecs table.
 * readMechSpec walks the three groups of the file: statuses and armors go through readSlots, which
 * turns parts named by id into fixed array positions, and each "os" layout goes through
 * readLayout, which keeps its parts, styles and weapons in maps. Everything is gathered in a local
 * record, and the table is touched only once that record is complete.
 */
#include "game/dataspec/adv_hud_specs.h"

#include "game/dataspec/adv_data_document.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// The element's "part" children by id (the first of an id kept), picked into the named slots; an id
// that names no slot is dropped.
template <size_t N>
void readSlots(const tinyxml2::XMLElement& element, const char* const (&names)[N], std::array<AdvHudPart, N>& slots) {
  std::map<std::string, AdvHudPart> parts;
  readPartSpecs(element, "part", parts);
  // Names and slots share one index, so kSlotNames must keep the order of the Slot enum: "legLeft"
  // is entry 6 and lands in parts[kLegLeft], also 6. Code that indexes by the enum would get the
  // wrong body part if only one of the two were reordered.
  for (size_t i = 0; i < N; ++i) {
    auto it = parts.find(names[i]);
    slots[i] = it == parts.end() ? AdvHudPart{} : it->second;
  }
}

AdvHudWeapon readWeapon(const tinyxml2::XMLElement& element) {
  AdvHudWeapon weapon;
  readElementString(element, "id", weapon.id);
  readElementInt(element, "max_ammo", weapon.max_ammo);
  readElementString(element, "l_val", weapon.l_val);
  readElementString(element, "r_val", weapon.r_val);
  readElementString(element, "l_emp", weapon.l_emp);
  readElementString(element, "r_emp", weapon.r_emp);
  return weapon;
}

AdvHudOs readLayout(const tinyxml2::XMLElement& element) {
  AdvHudOs os;
  readElementString(element, "id", os.id);
  readElementFloat(element, "width", os.width);
  readElementFloat(element, "height", os.height);
  readPartSpecs(element, "part", os.parts);
  readStyleSpecs(element, "style", os.styles);
  if (const auto* weapons = element.FirstChildElement("weapons")) {
    for (const auto* child = weapons->FirstChildElement("weapon"); child; child = child->NextSiblingElement("weapon")) {
      AdvHudWeapon weapon = readWeapon(*child);
      // std::move is only a cast, so weapon.id is still intact when it is used as the key; the
      // contents move in the assignment that follows. The same holds for the statuses, armors and
      // layouts below.
      os.weapons[weapon.id] = std::move(weapon);
    }
  }
  return os;
}

}  // namespace

bool readMechSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  // The file comes from packs and patches: the parser's text (which quotes it) is only an argument.
  const tinyxml2::XMLElement* root =
      document.parseRoot(xmlText, [&](const char* error) { engine.logError("%s", error); });
  // Also null for a text that parses but has no element, such as one holding just a comment;
  // nothing is logged in that case.
  if (!root) {
    return false;
  }
  AdvHudSpec hud;
  // The "status" elements sit inside a wrapper, and just the first "statuses" is looked at. A file
  // without it still loads, with an empty map.
  if (const auto* statuses = root->FirstChildElement("statuses")) {
    for (const auto* element = statuses->FirstChildElement("status"); element;
         element = element->NextSiblingElement("status")) {
      AdvHudStatus status;
      readElementString(*element, "id", status.id);
      readSlots(*element, AdvHudStatus::kSlotNames, status.parts);
      hud.statuses[status.id] = std::move(status);
    }
  }
  if (const auto* armors = root->FirstChildElement("armors")) {
    for (const auto* element = armors->FirstChildElement("armor"); element;
         element = element->NextSiblingElement("armor")) {
      AdvHudArmor armor;
      readElementString(*element, "id", armor.id);
      readSlots(*element, AdvHudArmor::kSlotNames, armor.parts);
      hud.armors[armor.id] = std::move(armor);
    }
  }
  // Unlike statuses and armors, layouts have no wrapper and are direct children of the top-level
  // element.
  for (const auto* element = root->FirstChildElement("os"); element; element = element->NextSiblingElement("os")) {
    AdvHudOs os = readLayout(*element);
    hud.layouts[os.id] = std::move(os);
  }
  engine.mechSpecs.store(key, hud);
  return true;
}

}  // namespace brisk::game
