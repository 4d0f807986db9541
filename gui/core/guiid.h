#pragma once

// How the GUI turns the names of menus, layers, labels and widgets into identifiers.

#include <string>
#include <string_view>

#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

// The inline id of the name, or its hashed form when `hashLongIds` is on and the name is longer than
// 15 characters (without the option a longer name is cut to 15 with a warning).
nutmeg::NmQID guiMakeId(const char* name, bool hashLongIds);

// The name without a final ".gut", ".gutb" or ".xml"; any other extension stays part of the name.
std::string guiStripLayoutExtension(std::string_view name);

}  // namespace mk::gui
