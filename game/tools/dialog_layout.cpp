/*
 * Builds the XML text of the dialogs from one table whose entries give a screen's name, its
 * caption and whether it asks for an answer. The layer function centres a framed panel in the
 * design size over a dimming sheet, and a question adds two buttons and a collision area. The menu
 * function only refers to the two layers, so its "_h" and "_v" endings must match the names the
 * layer files are written under.
 */
#include "game/tools/dialog_layout.h"

#include <string>

#include "game/tools/layout_xml.h"

namespace brisk::game::tools {

namespace {

using namespace layout;

constexpr int kPanelWidth = 640, kPanelHeight = 240;
constexpr int kButtonWidth = 200, kButtonHeight = 56;

std::string caption(const std::string& name, int x, int y, int w, int h, int size, const char* label) {
  return text(name, x, y, w, h, size, "CenterMiddle", "FFFFFF", std::string("<BindDirect>") + label + "</BindDirect>");
}

// The name doubles as the action parameter, and "label" and "hit" in the extra XML must match the
// names of the child nodes made here.
std::string answer(const char* name, const char* label, int x, int y) {
  return node("ButtonComponentNode", name, x, y, kButtonWidth, kButtonHeight,
              frame("frame", "ctrl_button", 0, 0, kButtonWidth, kButtonHeight) +
                  caption("label", 0, 0, kButtonWidth, kButtonHeight, 24, label) +
                  collision("hit", 0, 0, kButtonWidth, kButtonHeight),
              std::string("<Label/><TextName>label</TextName><CollisionName>hit</CollisionName><ActionParam>") + name +
                  "</ActionParam>");
}

}  // namespace

const std::vector<DialogLayout>& dialogLayouts() {
  static const std::vector<DialogLayout> dialogs = {
      {"now_saving", "cap_now_saving", false},
      {"now_loading", "cap_now_loading", false},
      {"query_saving", "cap_query_save", true},
      {"query_loading", "cap_query_load", true},
      {"go_title", "cap_go_title", true},
  };
  return dialogs;
}

std::string dialogLayer(const DialogLayout& dialog, bool portrait) {
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  const int panelWidth = portrait ? 600 : kPanelWidth;
  // Landscape puts the 640 x 240 panel at (320, 240), portrait the 600 x 240 one at (60, 520).
  const int x = (width - panelWidth) / 2, y = (height - kPanelHeight) / 2;
  std::string panel = frame("frame", "ctrl_button", 0, 0, panelWidth, kPanelHeight);
  if (dialog.question) {
    panel += caption("message", 20, 24, panelWidth - 40, 110, 26, dialog.caption);
    // The free width makes three equal gaps: (640 - 400) / 3 = 80 starts the buttons at 80 and
    // 360, and in portrait 66 starts them at 66 and 332.
    const int gap = (panelWidth - 2 * kButtonWidth) / 3;
    panel += answer("ok", "cap_yes", gap, 150) + answer("back", "cap_no", 2 * gap + kButtonWidth, 150);
  } else {
    panel += caption("message", 20, 20, panelWidth - 40, kPanelHeight - 40, 28, dialog.caption);
  }
  // A dark sheet keeps the screens under a question from taking touches.
  std::string roots = sheet("sheet", 0, 0, width, height, "0.02 0.02 0.05", dialog.question ? "0.6" : "0.4");
  if (dialog.question) roots += collision("guard", 0, 0, width, height);
  roots += group("panel", x, y, panelWidth, kPanelHeight, panel);
  return layer(dialog.name, width, height, assets({"ctrl_button"}), roots);
}

std::string dialogMenu(const DialogLayout& dialog) {
  return menu(std::string(dialog.name) + "_h", std::string(dialog.name) + "_v");
}

}  // namespace brisk::game::tools
