#pragma once

// The game's fixture files below a workspace root, as the game system reads them: the GUI layouts
// (with the "fade" screen), config.json, gallery.json, the UI-string table sealed by zpk at build time
// and the six menu sounds (a tone from the system sounds). Needs QEL_SOURCE_ROOT, GAME_APP_FIXTURE_DIR
// and SYSTEM_SOUND_DIR from the target's qel_build_paths.h.

#include <filesystem>
#include <string>

namespace brisk::game::testing {

inline void writeGameFixtures(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(QEL_SOURCE_ROOT) / "game" / "tests" / "data";
  fs::create_directories(root / "data");
  fs::copy(source / "gui", root / "data" / "gui", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(root / "data_spec" / "gallery");
  fs::copy_file(source / "gamesystem" / "config.json", root / "data_spec" / "config.json",
                fs::copy_options::overwrite_existing);
  fs::copy_file(source / "gamesystem" / "gallery.json", root / "data_spec" / "gallery" / "gallery.json",
                fs::copy_options::overwrite_existing);
  fs::create_directories(root / "data" / "zpk");
  fs::copy_file(fs::path(GAME_APP_FIXTURE_DIR) / "compact" / "uistring.zpk", root / "data" / "zpk" / "uistring.zpk",
                fs::copy_options::overwrite_existing);
  fs::create_directories(root / "data" / "se");
  for (const char* name : {"cancel", "enter01", "enter02", "listrotation", "menu", "window"})
    fs::copy_file(fs::path(SYSTEM_SOUND_DIR) / "01.kwd", root / "data" / "se" / (std::string(name) + ".kwd"),
                  fs::copy_options::overwrite_existing);
}

}  // namespace brisk::game::testing
