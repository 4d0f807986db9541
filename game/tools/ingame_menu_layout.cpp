#include "game/tools/ingame_menu_layout.h"

#include <string>

#include "game/tools/adv_msg_wnd_layout.h"
#include "game/tools/layout_xml.h"

namespace brisk::game::tools {

namespace {

using namespace layout;

constexpr int kEdge = 24;
constexpr int kTabWidth = 56, kTabLength = 120;

// A menu item or toggle: its face, the "select" and "tap" marks, its words (the picture "<words>_ja"
// of data/layouts/words.txt, which the screen turns into its language's) and its touch area; the
// button's id is its name. A toggle's "select" is its on look, which the toggle shows while on: the
// whole face lit, with the check mark at its left; off, the face stays dark and bare. The items of a
// panel that answers the keys itself (`ownKeys`: it lights an item with Up and Down and gives Enter
// to the lit one) are no place for the GUI's pad focus, which would otherwise move over the same
// items from a default of its own and have Enter choose an item the panel has not lit.
std::string item(const char* name, const char* words, int x, int y, int w, int h, bool toggle, bool ownKeys = false) {
  const std::string selected =
      toggle ? frame("lit", "ctrl_toggle_on", 0, 0, w, h) + picture("mark", "option_check", 8, (h - 32) / 2, 32, 32)
             : picture("mark", "title_item_select", 0, 0, w, h);
  std::string children = frame("face", "ctrl_button", 0, 0, w, h) + group("select", 0, 0, w, h, selected) +
                         group("tap", 0, 0, w, h, picture("mark", "title_item_tap", 0, 0, w, h));
  children += picture("caption", (std::string(words) + "_ja").c_str(), 0, 0, w, h) +
              (ownKeys ? node("CollisionNode", "hit", 0, 0, w, h, "", "", "<IsCursorAnchorDisable>true</IsCursorAnchorDisable>")
                       : collision("hit", 0, 0, w, h));
  std::string keys = std::string("<Label/><TextName/><CollisionName>hit</CollisionName><ActionParam>") + name +
                     "</ActionParam>";
  if (toggle) keys += "<IsUseToggle>true</IsUseToggle>";
  return node("ButtonComponentNode", name, x, y, w, h, children, keys);
}

// The edge that reveals the tab, and the tab: at the right, bottom or left edge of the screen.
enum class Edge { kRight, kBottom, kLeft };

std::string drawerAndTab(Edge edge, int width, int height) {
  int dx = 0, dy = 0, dw = kEdge, dh = height, tx = 0, ty = 0, tw = kTabWidth, th = kTabLength;
  switch (edge) {
    case Edge::kRight:
      dx = width - kEdge;
      tx = width - kEdge - kTabWidth;
      ty = (height - kTabLength) / 2;
      break;
    case Edge::kLeft:
      tx = kEdge;
      ty = (height - kTabLength) / 2;
      break;
    case Edge::kBottom:
      dy = height - kEdge;
      dw = width;
      dh = kEdge;
      tw = kTabLength;
      th = kTabWidth;
      tx = (width - kTabLength) / 2;
      ty = height - kEdge - kTabWidth;
      break;
  }
  const std::string drawer = group("drawer_wid", dx, dy, dw, dh,
                                   collision("drawer_col", 0, 0, dw, dh) + collision("handle_col", 0, 0, dw, dh));
  const std::string tabButton =
      node("ButtonComponentNode", "_tab_btn", 0, 0, tw, th,
           frame("face", "ctrl_button", 0, 0, tw, th) + collision("hit", 0, 0, tw, th),
           "<Label/><TextName/><CollisionName>hit</CollisionName><ActionParam>_tab_btn</ActionParam>");
  return drawer + group("_tab_wid", tx, ty, tw, th, tabButton);
}

std::string dimming(int width, int height) { return sheet("filter_wid", 0, 0, width, height, "0.02 0.02 0.05", "0.4"); }

std::string systemMenuLayer(bool portrait) {
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  const int panelWidth = 360, itemWidth = 280, itemHeight = 72, gap = 24;
  const struct {
    const char* name;
    const char* words;
  } items[] = {{"save", "i_save"}, {"load", "i_load"}, {"option", "i_option"}, {"title", "i_title"}};
  const int column = 4 * itemHeight + 3 * gap;
  std::string panel = frame("frame", "ctrl_button", 0, 0, panelWidth, height) + collision("backcol", 0, 0, panelWidth, height);
  int y = (height - column) / 2;
  for (const auto& entry : items) {
    panel += item(entry.name, entry.words, (panelWidth - itemWidth) / 2, y, itemWidth, itemHeight, false, true);
    y += itemHeight + gap;
  }
  // The panel slides by its own width; a click on its background (not on an item) closes it.
  const std::string content = group("main_wid", width - panelWidth, 0, panelWidth, height, panel);
  return layer("main", width, height,
               assets({"ctrl_button", "title_item_select", "title_item_tap", "i_save_ja", "i_save_en", "i_load_ja",
                       "i_load_en", "i_option_ja", "i_option_en", "i_title_ja", "i_title_en"}),
               dimming(width, height) + content + drawerAndTab(Edge::kRight, width, height));
}

std::string controlLayer(bool portrait) {
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  const int barHeight = 112, toggleWidth = 200, toggleHeight = 64;
  const struct {
    const char* name;
    const char* words;
  } toggles[] = {{"auto", "i_auto"}, {"fast", "i_fast"}, {"skip", "i_skip"}};
  const int gap = (width - 3 * toggleWidth) / 4;
  std::string bar = frame("frame", "ctrl_button", 0, 0, width, barHeight) + collision("backcol", 0, 0, width, barHeight);
  int x = gap;
  for (const auto& entry : toggles) {
    bar += item(entry.name, entry.words, x, (barHeight - toggleHeight) / 2, toggleWidth, toggleHeight, true);
    x += toggleWidth + gap;
  }
  // The bar stands just above the message box, so that the box's lines stay in view below it; its
  // group is as tall as the screen, so that moved down by its height it is out of view.
  const int barY = messageBoxTop(portrait) - barHeight;
  const std::string content = group("control_wid", 0, 0, width, height, group("bar", 0, barY, width, barHeight, bar));
  return layer("control", width, height,
               assets({"ctrl_button", "ctrl_toggle_on", "title_item_tap", "option_check", "i_auto_ja", "i_auto_en",
                       "i_fast_ja", "i_fast_en", "i_skip_ja", "i_skip_en"}),
               content + drawerAndTab(Edge::kBottom, width, height));
}

std::string backlogLayer(bool portrait) {
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  const int panelWidth = portrait ? 680 : 720, margin = 20;
  const int listWidth = panelWidth - 2 * margin, listHeight = height - 2 * margin;
  // A row's "autobox" grows by what its text grows when the line is laid in; its frame and its touch
  // area fit it, so a line that wraps stays inside the frame, and the row is as tall as the box and the
  // gap above it. A click on the row plays "play_st" on it: the box lights at once and fades back over
  // three seconds while the row's voice plays.
  constexpr int rowGap = 8, rowHeight = 64;
  constexpr LabelLook kRowLooks[] = {
      {"off", "off_end", 0, 1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
      {"play_st", "play_end", 10, 100, {0.16f, 0.22f, 0.34f}, {1, 1, 1}, {0, 0, 0}},
  };
  const LookTimelines looks = lookTimelines(kRowLooks);
  const std::string fitted = "<IsFit>true</IsFit>";
  const std::string box = node("NineGridNode", "frame", 0, 0, listWidth, rowHeight, "", frameKeys("ctrl_button"), fitted) +
                          text("text", 12, 12, listWidth - 24, 40, 22) +
                          node("CollisionNode", "itemcol", 0, 0, listWidth, rowHeight, "", "", fitted);
  const std::string row = node("ListItemComponentNode", "line", 0, 0, listWidth, rowGap + rowHeight,
                               node("ComponentNode", "autobox", 0, rowGap, listWidth, rowHeight, box, looks.colours),
                               looks.labels);
  const std::string view = node("ScrollviewComponentNode", "logview", 0, 0, listWidth, listHeight,
                                group("logcontent", 0, 0, listWidth, listHeight) + collision("drag", 0, 0, listWidth, listHeight),
                                "<ViewName>logcontent</ViewName><CollisionName>drag</CollisionName>",
                                "<ChildMask>true</ChildMask>");
  const std::string log = node("LogComponentNode", "loglist", margin, margin, listWidth, listHeight, row + view,
                               "<Label/><ItemName>line</ItemName><ViewName>logview</ViewName><AddInterval>0</AddInterval>");
  const std::string panel = frame("frame", "ctrl_button", 0, 0, panelWidth, height) +
                            collision("backcol", 0, 0, panelWidth, height) + log;
  const std::string content = group("backlog", 0, 0, panelWidth, height, panel);
  return layer("backlog", width, height, assets({"ctrl_button"}),
               dimming(width, height) + content + drawerAndTab(Edge::kLeft, width, height));
}

std::string playLayer(bool portrait) {
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  // The scene draws into the window itself: the viewer holds the picture a save takes, shown nowhere.
  return layer("screen", width, height, assets({}), group("screen", 0, 0, width, height, group("screen", 0, 0, width, height)));
}

}  // namespace

const std::vector<InGameLayout>& inGameLayouts() {
  static const std::vector<InGameLayout> layouts = {
      {"main", systemMenuLayer},
      {"control", controlLayer},
      {"backlog", backlogLayer},
      {"screen", playLayer},
  };
  return layouts;
}

std::string inGameMenu(const InGameLayout& layout) {
  return menu(std::string(layout.name) + "_h", std::string(layout.name) + "_v");
}

}  // namespace brisk::game::tools
