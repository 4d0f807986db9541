#pragma once

// The in-game menus' layouts, written as the GUI's XML layout files, each a menu definition with its
// landscape and portrait layers:
// - "main", the system menu: the panel "main_wid" in from the right (its background "backcol", the
//   items "save", "load", "option", "title", each with its "select" and "tap" marks), the dimming
//   group "filter_wid", the drawer "drawer_wid" at the right edge ("handle_col", "drawer_col") and
//   its tab "_tab_wid" (the button "_tab_btn");
// - "control", the playback controls: the bar "control_wid" up from the bottom (its background
//   "backcol", the toggles "auto", "fast", "skip"), the drawer and tab at the bottom edge;
// - "backlog": the panel "backlog" in from the left (its background "backcol", the log list
//   "loglist" of rows "line" > "autobox" > "text" with the row's touch area "itemcol"), the dimming
//   group, the drawer and tab at the left edge;
// - "screen", the play screen: its picture's viewer "screen".

#include <string>
#include <vector>

namespace brisk::game::tools {

struct InGameLayout {
  const char* name;
  // The layer: 1280 x 720 (landscape) or 720 x 1280 (portrait).
  std::string (*layer)(bool portrait);
};

const std::vector<InGameLayout>& inGameLayouts();
std::string inGameMenu(const InGameLayout& layout);

}  // namespace brisk::game::tools
