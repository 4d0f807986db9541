#include "game/tools/adv_msg_wnd_layout.h"

#include <string>

#include "game/tools/layout_xml.h"

namespace brisk::game::tools {

namespace {

using namespace layout;

// Where the parts of one layer go, in design pixels.
struct Geometry {
  int width, height;
  // The box's two placements (bottom and top) and its frame inside them.
  int boxY, boxTopY, boxHeight, frameInset;
  // One speaker: the root is where the text's last line ends in landscape (the text grows upwards
  // from it) and where its first line starts in portrait. The name tag is the root's child, placed
  // from the root (above the text's first line), so it moves, fades and hides with the text.
  int singleX, singleY, lineX, lineWidth;
  int speakerX, speakerY, speakerWidth;
  // Several speakers: name tags in a column, their lines right of them.
  int multiX, multiY, multiSpeakerWidth, multiLineX, multiLineWidth;
  int branchX, branchY;
  int controlX, controlY;
  int backlogX, backlogY, backlogWidth, backlogHeight;
};

constexpr Geometry kLandscape{1280, 720, 500, 0, 220, 40, 100, 676, 40, 960, -20, -42, 260,
                              100, 676, 200, 208, 840, 640, 300, 860, 470, 100, 70, 1080, 560};
constexpr Geometry kPortrait{720, 1280, 960, 0, 320, 20, 40, 1000, 20, 600, -10, -70, 240,
                             40, 1000, 160, 168, 480, 360, 600, 300, 900, 40, 100, 640, 1040};

constexpr int kLineHeight = 32, kLineSize = 24;
constexpr int kRubyHeight = 14, kRubySize = 12;
// The ruby band above the first line: the first ruby node's y.
constexpr int kRubyBand = 14;
constexpr int kSpeakerHeight = 44, kSpeakerSize = 22;
constexpr int kBranchWidth = 600, kBranchHeight = 60;
constexpr int kControlWidth = 80, kControlHeight = 36, kControlStep = 84;
constexpr int kBacklogRowHeight = 32;

// A name tag: its frame and the name on it.
std::string speaker(const std::string& name, int x, int y, int w) {
  return group(name, x, y, w, kSpeakerHeight,
               frame("frame", "name_box", 0, 0, w, kSpeakerHeight) +
                   text("name", 0, 0, w, kSpeakerHeight, kSpeakerSize, "CenterMiddle", "C0F0FF"));
}

// The line and ruby nodes of one group, lines first.
std::string lines(const char* lineBase, const char* rubyBase, int lineX, int lineWidth) {
  std::string out;
  for (int i = 0; i < 128; ++i)
    out += text(lineBase + num(i), lineX, 0, lineWidth, kLineHeight, kLineSize);
  for (int i = 0; i < 128; ++i) out += text(rubyBase + num(i), 0, kRubyBand, 200, kRubyHeight, kRubySize);
  return out;
}

std::string messageRoot(const Geometry& g) {
  // The box's placements are the root's first two children: the top one, then the bottom one.
  const int frameWidth = g.width - 2 * g.frameInset;
  const int frameHeight = g.boxHeight - 20;
  std::string children =
      group("full_window_top", 0, g.boxTopY, g.width, g.boxHeight,
            frame("frame", "msg_box", g.frameInset, 10, frameWidth, frameHeight)) +
      group("full_window", 0, g.boxY, g.width, g.boxHeight,
            frame("frame", "msg_box", g.frameInset, 10, frameWidth, frameHeight));
  // The tap area lies under everything that takes touches of its own.
  children += collision("msgprog", 0, 0, g.width, g.height);
  children += group("single_root", g.singleX, g.singleY, g.lineX + g.lineWidth, 160,
                    lines("single_msg", "single_ruby", g.lineX, g.lineWidth) +
                        speaker("single_sp0", g.speakerX, g.speakerY, g.speakerWidth));
  std::string multi;
  for (int i = 0; i < 6; ++i) multi += speaker("multi_sp" + num(i), 0, 0, g.multiSpeakerWidth);
  multi += lines("multi_msg", "multi_ruby", g.multiLineX, g.multiLineWidth);
  children += group("multi_root", g.multiX, g.multiY, g.multiLineX + g.multiLineWidth, 160, multi);
  // The next-page mark sits this far right of the lines and above the text's bottom; the key-wait
  // mark this far right of the last shown character and below the top of its line's ruby band.
  children += picture("nextpage", "mark_next", 8, -28, 24, 24);
  children += picture("keywait", "mark_key", 4, kRubyBand + (kLineHeight - 24) / 2, 24, 24);
  std::string branches;
  for (int i = 0; i < 6; ++i)
    branches += stateButton("branch" + num(i), -kBranchWidth / 2, 0, kBranchWidth, kBranchHeight, "branch_button", true);
  children += group("branch_root", g.branchX, g.branchY, 0, 0, branches);
  return group("root_message", 0, 0, g.width, g.height, children);
}

std::string controlRoot(const Geometry& g) {
  std::string buttons;
  int x = 0;
  for (const char* name : {"autoplay", "skip", "readskip", "backlog_op", "sceneskip"}) {
    buttons += button(name, x, 0, kControlWidth, kControlHeight, "ctrl_button", false);
    x += kControlStep;
  }
  return group("root_control", g.controlX, g.controlY, x, kControlHeight, buttons);
}

std::string sceneRoot(const Geometry& g) {
  const int w = g.backlogWidth, h = g.backlogHeight;
  const std::string item = node("ListItemComponentNode", "sceneitem", 0, 0, w, kBacklogRowHeight,
                                text("title", 0, 0, w, kBacklogRowHeight, kLineSize) +
                                    collision("hit", 0, 0, w, kBacklogRowHeight),
                                "<CollisionName>hit</CollisionName>");
  return group("root_scenes", g.backlogX, g.backlogY, w, h, list("scenelist", item, "sceneitem", w, h));
}

std::string backlogRoot(const Geometry& g) {
  const int w = g.backlogWidth, h = g.backlogHeight;
  const std::string row = node("ListItemComponentNode", "row", 0, 0, w, kBacklogRowHeight,
                               text("line", 0, 0, w, kBacklogRowHeight, 22));
  // The dark sheet over the scene: a plain rectangle, tinted.
  const std::string dark = sheet("sheet", 0, 0, g.width, g.height, "0.04 0.05 0.1", "0.85");
  const std::string close = group("backlog_cl", g.width - 96, 16, 64, 40,
                                  picture("icon", "backlog_close", 0, 0, 64, 40) + collision("hit", 0, 0, 64, 40));
  return group("root_backlog", 0, 0, g.width, g.height,
               dark + node("ComponentNode", "panel", g.backlogX, g.backlogY, w, h, list("backlog", row, "row", w, h)) +
                   close);
}

}  // namespace

std::string messageWindowLayer(bool portrait) {
  const Geometry& g = portrait ? kPortrait : kLandscape;
  const std::string roots = messageRoot(g) + controlRoot(g) + sceneRoot(g) + backlogRoot(g);
  return layer("adv_msg_wnd", g.width, g.height,
               assets({"msg_box", "name_box", "mark_next", "mark_key", "branch_button", "ctrl_button", "backlog_close"}),
               roots);
}

int messageBoxTop(bool portrait) { return (portrait ? kPortrait : kLandscape).boxY; }

std::string messageWindowMenu() {
  return menu("adv_msg_wnd_h", "adv_msg_wnd_v");
}

}  // namespace brisk::game::tools
