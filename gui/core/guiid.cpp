/*
 * Turns names into identifiers and strips layout extensions from them.
 */
#include "gui/core/guiid.h"

#include <cstring>

namespace mk::gui {

nutmeg::NmQID guiMakeId(const char* name, bool hashLongIds) {
  // A null name gives the default id.
  if (name == nullptr) return {};
  if (hashLongIds && std::strlen(name) > 15) return nutmeg::NmQID::fromHash(name);
  return nutmeg::NmQID(name);
}

std::string guiStripLayoutExtension(std::string_view name) {
  // One suffix at most is cut, so "a.xml.gut" becomes "a.xml".
  for (std::string_view suffix : {".gutb", ".gut", ".xml"}) {
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
      return std::string(name.substr(0, name.size() - suffix.size()));
  }
  return std::string(name);
}

}  // namespace mk::gui
