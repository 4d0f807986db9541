#pragma once

// Pieces of the GUI's XML layout files, for the layout generators: nodes with their name, place and
// keys, and the usual kinds (groups, collisions, pictures, nine-grid frames, texts, buttons, lists).

#include <initializer_list>
#include <span>
#include <string>

namespace brisk::game::tools::layout {

std::string num(int value);
std::string place(int x, int y, int w, int h);

// A node of the type: its name and place, then the keys that come before its children, the children
// and the keys of its type.
std::string node(const char* type, const std::string& name, int x, int y, int w, int h,
                 const std::string& children = "", const std::string& keys = "", const std::string& common = "");
std::string group(const std::string& name, int x, int y, int w, int h, const std::string& children = "");
std::string collision(const std::string& name, int x, int y, int w, int h);
std::string picture(const std::string& name, const char* label, int x, int y, int w, int h);
// A plain rectangle of one colour ("r g b" factors of 0 to 1) and opacity.
std::string sheet(const std::string& name, int x, int y, int w, int h, const char* colour, const char* alpha);
// A nine-grid frame keeping 8-pixel borders, with the timeline of its colours when given; its keys
// alone, the picture's label and the borders.
std::string frame(const std::string& name, const char* label, int x, int y, int w, int h,
                  const std::string& timeline = "");
std::string frameKeys(const char* label);
// A text of the "Common" face (IPA Gothic, IPA Mincho for what it lacks), white unless given
// (colours are written blue, green, red).
std::string text(const std::string& name, int x, int y, int w, int h, int size, const char* alignment = "LeftTop",
                 const char* colour = "FFFFFF", const std::string& keys = "");
// A node's look under one label of its timeline: from `frame` on, a colour added to the node it drives
// (a button's frame, a backlog row's box) and one that node is multiplied by; at `endFrame`, the
// label's Stop key `end`, the added colour has gone linearly to `endAdd` (so a flash fades out).
struct LabelLook {
  const char* label;
  const char* end;
  int frame, endFrame;
  float add[3], mul[3];
  float endAdd[3];
};
// The looks as timelines at 30 frames a second: the label list, for the node that plays the labels,
// and the colour list, for the child it drives.
struct LookTimelines {
  std::string labels, colours;
};
LookTimelines lookTimelines(std::span<const LabelLook> looks);
// A button: its frame, an optional label text, and the collision that takes its touches.
std::string button(const std::string& name, int x, int y, int w, int h, const char* frameLabel, bool labelled,
                   int labelSize = 24);
// A button that shows its states on its frame, through the state labels a button plays on itself:
// brighter while the pointer is over it ("over_start"), darker while it is held ("down_start"), a
// flash on its click ("on_start"), as it was drawn otherwise ("off").
std::string stateButton(const std::string& name, int x, int y, int w, int h, const char* frameLabel, bool labelled,
                        int labelSize = 24);
// A one-column list of the item template in a scroll view of its own size; a masked view shows its
// rows only inside it.
std::string list(const std::string& name, const std::string& item, const char* itemName, int w, int h,
                 bool masked = false);
// The layer's picture table: each label's picture is "<label>.png".
std::string assets(std::initializer_list<const char*> labels);
// A layer of the design size holding one widget node with the roots.
std::string layer(const std::string& widget, int width, int height, const std::string& assetTable,
                  const std::string& roots);
// A menu definition naming its landscape and portrait layers.
std::string menu(const std::string& landscape, const std::string& portrait);

}  // namespace brisk::game::tools::layout
