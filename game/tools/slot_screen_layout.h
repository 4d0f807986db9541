#pragma once

// The save and load screens' layouts ("save", "load"), written as the GUI's XML layout files: the
// menu definition and its landscape and portrait layers. The widget "main" holds the slot list
// "list" (rows "slot": the selection mark "select", the slot's number "num" in the "slot_digits"
// glyphs, its thumbnail "thumb" over a dark place, the touch area "hit"), beside it the details of
// the current slot ("chapter", "date", the scrolled text "saved" > "contents" > "text", the used
// count "count" against the slash and the slots "max" after it), the button "back", the page's name
// "heading" above the list and, on the load screen, the mark "nodata".

#include <string>

namespace brisk::game::tools {

// The layer's design: 1280 x 720 (landscape) or 720 x 1280 (portrait); `load` adds "nodata".
std::string slotScreenLayer(bool load, bool portrait);
// The menu definition, "frame/save.xml" or "frame/load.xml".
std::string slotScreenMenu(bool load);

inline constexpr char kSaveMenuPath[] = "frame/save.xml";
inline constexpr char kSaveLandscapePath[] = "layers/save_h.gut";
inline constexpr char kSavePortraitPath[] = "layers/save_v.gut";
inline constexpr char kLoadMenuPath[] = "frame/load.xml";
inline constexpr char kLoadLandscapePath[] = "layers/load_h.gut";
inline constexpr char kLoadPortraitPath[] = "layers/load_v.gut";

}  // namespace brisk::game::tools
