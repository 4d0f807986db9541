#pragma once

// The small dialogs of saving and loading, written as the GUI's XML layout files: "now_saving" and
// "now_loading" (a framed notice) and "query_saving" and "query_loading" (a framed question with the
// buttons "ok" and "back"), each a menu definition with its landscape and portrait layers. Their
// words are captions ("cap_now_saving" ...), which the screens look up in the UI strings: a caption
// is a GUI id, so at most 15 characters (a longer one is cut and finds no string).

#include <string>
#include <vector>

namespace brisk::game::tools {

struct DialogLayout {
  const char* name;     // the screen's name
  const char* caption;  // the caption of its text (at most 15 characters)
  bool question;        // with "ok" and "back"
};

const std::vector<DialogLayout>& dialogLayouts();
// The layer of a dialog: 1280 x 720 (landscape) or 720 x 1280 (portrait).
std::string dialogLayer(const DialogLayout& dialog, bool portrait);
std::string dialogMenu(const DialogLayout& dialog);

}  // namespace brisk::game::tools
