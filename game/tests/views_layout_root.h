#pragma once

// The game's own layouts as a GUI root for tests: what the build made in gui_layouts/ (the menus, the
// layers, their pictures and the generated message window) with the two faces its font settings name,
// copied from the system's IPA fonts.

#include <filesystem>
#include <string>

#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"

namespace brisk::game::testing {

inline constexpr char kIpaGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline constexpr char kIpaMinchoFile[] = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// Copies the layouts and the faces into `gui` (made when missing).
inline void copyGameLayouts(const std::filesystem::path& gui) {
  namespace fs = std::filesystem;
  fs::create_directories(gui);
  fs::copy(GUI_LAYOUT_DIR, gui, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(gui / "font");
  fs::copy_file(kIpaGothicFile, gui / "font" / "ipag.ttf", fs::copy_options::overwrite_existing);
  fs::copy_file(kIpaMinchoFile, gui / "font" / "ipam.ttf", fs::copy_options::overwrite_existing);
}

// A temporary data root whose "gui" folder holds the game's layouts.
class GameLayoutRoot {
public:
  GameLayoutRoot() { copyGameLayouts(data.root / "gui"); }
  std::string path() const { return (data.root / "gui").string(); }
  TempDataRoot data;
};

}  // namespace brisk::game::testing
