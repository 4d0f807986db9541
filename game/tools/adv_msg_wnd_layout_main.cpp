// adv_msg_wnd_layout GUI_ROOT: writes the generated layouts under a GUI root: the message window's
// menu definition and its two layers (frame/adv_msg_wnd.xml, layers/adv_msg_wnd_h.gut,
// layers/adv_msg_wnd_v.gut) and the save and load screens' (frame/save.xml, layers/save_h.gut,
// layers/save_v.gut, and the same of "load") and the dialogs of saving and loading (frame/now_saving.xml,
// layers/now_saving_h.gut, layers/now_saving_v.gut, and the same of "now_loading", "query_saving",
// "query_loading" and "go_title") and the in-game menus' ("main", "control", "backlog", "screen").
#include <cstdio>
#include <string>

#include "game/tools/adv_msg_wnd_layout.h"
#include "game/tools/dialog_layout.h"
#include "game/tools/ingame_menu_layout.h"
#include "platform/os/file.h"
#include "game/tools/slot_screen_layout.h"

namespace tools = brisk::game::tools;

namespace {

bool write(const std::string& root, const char* path, const std::string& text) {
  const std::string full = root + "/" + path;
  const std::string folder = full.substr(0, full.rfind('/'));
  if (!platform::os::createDirectories(folder) || !platform::os::replaceFile(full, text.data(), text.size())) {
    std::fprintf(stderr, "adv_msg_wnd_layout: cannot write %s\n", full.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: adv_msg_wnd_layout GUI_ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  const bool ok = write(root, tools::kMessageWindowMenuPath, tools::messageWindowMenu()) &&
                  write(root, tools::kMessageWindowLandscapePath, tools::messageWindowLayer(false)) &&
                  write(root, tools::kMessageWindowPortraitPath, tools::messageWindowLayer(true)) &&
                  write(root, tools::kSaveMenuPath, tools::slotScreenMenu(false)) &&
                  write(root, tools::kSaveLandscapePath, tools::slotScreenLayer(false, false)) &&
                  write(root, tools::kSavePortraitPath, tools::slotScreenLayer(false, true)) &&
                  write(root, tools::kLoadMenuPath, tools::slotScreenMenu(true)) &&
                  write(root, tools::kLoadLandscapePath, tools::slotScreenLayer(true, false)) &&
                  write(root, tools::kLoadPortraitPath, tools::slotScreenLayer(true, true));
  if (!ok) return 1;
  for (const tools::DialogLayout& dialog : tools::dialogLayouts()) {
    const std::string name = dialog.name;
    if (!write(root, ("frame/" + name + ".xml").c_str(), tools::dialogMenu(dialog)) ||
        !write(root, ("layers/" + name + "_h.gut").c_str(), tools::dialogLayer(dialog, false)) ||
        !write(root, ("layers/" + name + "_v.gut").c_str(), tools::dialogLayer(dialog, true))) {
      return 1;
    }
  }
  for (const tools::InGameLayout& layout : tools::inGameLayouts()) {
    const std::string name = layout.name;
    if (!write(root, ("frame/" + name + ".xml").c_str(), tools::inGameMenu(layout)) ||
        !write(root, ("layers/" + name + "_h.gut").c_str(), layout.layer(false)) ||
        !write(root, ("layers/" + name + "_v.gut").c_str(), layout.layer(true))) {
      return 1;
    }
  }
  return 0;
}
