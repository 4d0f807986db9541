#include "game/tools/slot_screen_layout.h"

#include <string>

#include "game/tools/layout_xml.h"

namespace brisk::game::tools {

namespace {

using namespace layout;

// Where the parts of one layer go, in design pixels.
struct Geometry {
  int width, height;
  int listX, listY, listWidth, listHeight;
  int detailX, detailY, detailWidth, detailHeight;
  int backX, backY;
};

constexpr Geometry kLandscape{1280, 720, 60, 70, 560, 620, 660, 70, 560, 620, 1100, 12};
constexpr Geometry kPortrait{720, 1280, 40, 480, 640, 780, 40, 70, 640, 390, 540, 12};

constexpr int kRowHeight = 110, kRowGap = 10;
// The thumbnail: the stored 512 x 300 picture at 0.3125.
constexpr int kThumbX = 90, kThumbY = 8, kThumbWidth = 160, kThumbHeight = 94;
// The number glyphs: cells of 20 x 32, drawn 22 apart.
constexpr int kGlyphWidth = 20, kGlyphHeight = 32, kGlyphAdvance = 22;
constexpr int kBackWidth = 140, kBackHeight = 48;
// The heading: a picture of the words (data/layouts/words.txt) over the list, level with "back".
constexpr int kHeadingY = 6, kHeadingWidth = 600, kHeadingHeight = 60;

// A number in the "slot_digits" glyphs, with room for `figures` of them, its figures set against the
// side the alignment names ("LeftTop", "RightTop").
std::string number(const std::string& name, int x, int y, int figures, const char* alignment) {
  const int w = (figures - 1) * kGlyphAdvance + kGlyphWidth;
  return node("NumericalNode", name, x, y, w, kGlyphHeight, "",
              "<ImageAssetLabel>slot_digits</ImageAssetLabel><NumFigure>" + num(figures) + "</NumFigure><NumWidth>" +
                  num(kGlyphWidth) + "</NumWidth><SendWidth>" + num(kGlyphAdvance) + "</SendWidth><Alignment>" +
                  alignment + "</Alignment>");
}

std::string slotRow(int width) {
  const std::string children =
      frame("frame", "ctrl_button", 0, 0, width, kRowHeight) +
      sheet("select", 4, 4, width - 8, kRowHeight - 8, "0.35 0.55 0.9", "0.45") +
      number("num", 20, (kRowHeight - kGlyphHeight) / 2, 2, "LeftTop") +
      sheet("place", kThumbX, kThumbY, kThumbWidth, kThumbHeight, "0.02 0.03 0.06", "1") +
      node("ImageNode", "thumb", kThumbX, kThumbY, kThumbWidth, kThumbHeight) +
      collision("hit", 0, 0, width, kRowHeight);
  return node("ListItemComponentNode", "slot", 0, 0, width, kRowHeight + kRowGap, children,
              "<CollisionName>hit</CollisionName>");
}

std::string details(const Geometry& g) {
  const int w = g.detailWidth - 40;
  const int textHeight = g.detailHeight - 200;
  const std::string saved =
      group("saved", 20, 140, w, textHeight,
            group("contents", 0, 0, w, textHeight,
                  text("text", 0, 0, w, textHeight, 22, "LeftTop", "FFFFFF",
                       "<MultiLine>true</MultiLine><Wapping>true</Wapping>")));
  const int countY = g.detailHeight - 20 - kGlyphHeight;
  return group("details", g.detailX, g.detailY, g.detailWidth, g.detailHeight,
               frame("frame", "ctrl_button", 0, 0, g.detailWidth, g.detailHeight) +
                   text("chapter", 20, 20, w, 44, 28) + text("date", 20, 76, w, 40, 22, "LeftTop", "E0D0B0") + saved +
                   // "count/max": the used count against the slash, whatever its figures, the slots after it.
                   number("count", g.detailWidth - 150, countY, 2, "RightTop") +
                   picture("slash", "slot_slash", g.detailWidth - 106, countY, kGlyphWidth, kGlyphHeight) +
                   number("max", g.detailWidth - 82, countY, 2, "LeftTop"));
}

std::string backButton(const Geometry& g) {
  const std::string children = frame("frame", "ctrl_button", 0, 0, kBackWidth, kBackHeight) +
                               picture("icon", "slot_back", (kBackWidth - 64) / 2, (kBackHeight - 40) / 2, 64, 40) +
                               collision("hit", 0, 0, kBackWidth, kBackHeight);
  return node("ButtonComponentNode", "back", g.backX, g.backY, kBackWidth, kBackHeight, children,
              "<Label/><TextName></TextName><CollisionName>hit</CollisionName><ActionParam>back</ActionParam>");
}

}  // namespace

std::string slotScreenLayer(bool load, bool portrait) {
  const Geometry& g = portrait ? kPortrait : kLandscape;
  std::string roots = sheet("sheet", 0, 0, g.width, g.height, "0.05 0.06 0.12", "0.94");
  roots += group("slots", g.listX, g.listY, g.listWidth, g.listHeight,
                 list("list", slotRow(g.listWidth - 20), "slot", g.listWidth, g.listHeight, true));
  if (load) {
    roots += group("nodata", g.listX, g.listY, g.listWidth, g.listHeight,
                   picture("mark", "slot_nodata", (g.listWidth - 160) / 2, (g.listHeight - 96) / 2, 160, 96));
  }
  roots += details(g) + backButton(g);
  // The page's name above the list ("s_save_ja" or "s_load_ja", which the screen's set-up turns into
  // the picture of the game's language).
  roots += picture("heading", load ? "s_load_ja" : "s_save_ja", g.listX, kHeadingY, kHeadingWidth, kHeadingHeight);
  return layer("main", g.width, g.height,
               assets({"ctrl_button", "slot_back", "slot_digits", "slot_slash", "slot_nodata", "s_save_ja", "s_save_en",
                       "s_load_ja", "s_load_en"}),
               roots);
}

std::string slotScreenMenu(bool load) { return load ? menu("load_h", "load_v") : menu("save_h", "save_v"); }

}  // namespace brisk::game::tools
