/*
 * Builds layout XML as plain strings from the inside out: a caller makes leaf nodes, joins them
 * into a children string, passes that to a container and hands the finished roots to layer(). The
 * helpers that make a node all end in node(), so the order of elements inside one is set in a
 * single place. Nodes refer to each other by name, as a button does to its collision, so names in
 * keys must match those of the children. Strings go in as given, with no XML escaping, so names
 * and labels must be free of markup characters.
 */
#include "game/tools/layout_xml.h"

#include <cstdio>
#include <string>

namespace brisk::game::tools::layout {

std::string num(int value) { return std::to_string(value); }

// Size uses the same X and Y elements as Position: there X holds the width and Y the height.
std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + num(x) + "</X><Y>" + num(y) + "</Y></Position><Size><X>" + num(w) + "</X><Y>" + num(h) +
         "</Y></Size>";
}

// `common` goes before the children and `keys` after them, so a key passed through the wrong
// parameter lands on the wrong side. The Children element is written even when it is empty.
std::string node(const char* type, const std::string& name, int x, int y, int w, int h, const std::string& children,
                 const std::string& keys, const std::string& common) {
  return std::string("<") + type + "><Name>" + name + "</Name>" + place(x, y, w, h) + common + "<Children>" +
         children + "</Children>" + keys + "</" + type + ">";
}

std::string group(const std::string& name, int x, int y, int w, int h, const std::string& children) {
  return node("ComponentNode", name, x, y, w, h, children);
}

std::string collision(const std::string& name, int x, int y, int w, int h) {
  return node("CollisionNode", name, x, y, w, h);
}

std::string picture(const std::string& name, const char* label, int x, int y, int w, int h) {
  return node("ImageNode", name, x, y, w, h, "", std::string("<ImageAssetLabel>") + label + "</ImageAssetLabel>");
}

std::string sheet(const std::string& name, int x, int y, int w, int h, const char* colour, const char* alpha) {
  float r = 0, g = 0, b = 0;
  // A string with fewer than three numbers leaves the remaining factors at 0. "0.35 0.55 0.9"
  // comes out as 0.350000, 0.550000 and 0.900000, while `alpha` is copied as text.
  std::sscanf(colour, "%f %f %f", &r, &g, &b);
  const auto factor = [](float v) { return std::to_string(v); };
  return node("ImageNode", name, x, y, w, h, "", "<ImageAssetLabel/><NoTexture>true</NoTexture>",
              std::string("<Alpha>") + alpha + "</Alpha><MulColor><X>" + factor(r) + "</X><Y>" + factor(g) +
                  "</Y><Z>" + factor(b) + "</Z></MulColor>");
}

// Kept apart from frame() for callers that build a NineGridNode themselves, as the backlog row
// does to add its IsFit key.
std::string frameKeys(const char* label) {
  return std::string("<ImageAssetLabel>") + label +
         "</ImageAssetLabel><RectOffset><L>8</L><T>8</T><R>8</R><B>8</B></RectOffset>";
}

std::string frame(const std::string& name, const char* label, int x, int y, int w, int h, const std::string& timeline) {
  return node("NineGridNode", name, x, y, w, h, "", timeline + frameKeys(label));
}

std::string text(const std::string& name, int x, int y, int w, int h, int size, const char* alignment,
                 const char* colour, const std::string& keys) {
  return node("TextNode", name, x, y, w, h, "",
              "<FontName>Common</FontName><SubFontName>Mincho</SubFontName><FontSize>" + num(size) +
                  "</FontSize><TextColorValue>" + colour + "</TextColorValue><Alignment>" + alignment +
                  "</Alignment>" + keys);
}

namespace {

// A timeline of one key list of the kind ("LabelKey", "ColorKey") at 30 frames a second.
std::string timeline(const char* kind, const std::string& keys) {
  // `kind` completes the type name, as in AnimationKeyFrameListOfColorKey. The xsi prefix is
  // declared on the root element by layer(), so this fragment is valid only inside a layer.
  return std::string("<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
                     "xsi:type=\"AnimationKeyFrameListOf") +
         kind + "\"><Keys>" + keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}
// The interpolation belongs to the stretch that starts at this key, so "None" holds the key's
// values until the next one.
std::string key(int frame, const std::string& fields, const char* interpolation = "None") {
  return "<AnimationKey><Frame>" + num(frame) + "</Frame><InterpolationType>" + interpolation + "</InterpolationType>" +
         fields + "</AnimationKey>";
}
std::string label(int frame, const char* type, const char* name) {
  return key(frame, std::string("<LabelType>") + type + "</LabelType><Label>" + name + "</Label>");
}
std::string rgb(const char* element, float r, float g, float b) {
  const auto f = [](float v) { return std::to_string(v); };
  return std::string("<") + element + "><R>" + f(r) + "</R><G>" + f(g) + "</G><B>" + f(b) + "</B></" + element + ">";
}

// Each look has its own frames, 0-1, 10-11, 20-21 and 30-34, so playing one label never runs into
// another's keys. "over_start" ends on the colour it starts with and so stays lit; "on_start" ends
// on zero and so fades, over 4 frames or about 0.13 seconds.
constexpr LabelLook kStateLooks[] = {
    {"off", "off_end", 0, 1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
    {"over_start", "over_end", 10, 11, {0.10f, 0.14f, 0.22f}, {1, 1, 1}, {0.10f, 0.14f, 0.22f}},
    {"down_start", "down_end", 20, 21, {0, 0, 0}, {0.70f, 0.70f, 0.78f}, {0, 0, 0}},
    {"on_start", "on_end", 30, 34, {0.25f, 0.30f, 0.40f}, {1, 1, 1}, {0, 0, 0}},
};

// Children are joined in the order frame, label, collision. `frameNode` comes ready made, so that
// the caller decides whether it carries a colour timeline.
std::string buttonNode(const std::string& name, int x, int y, int w, int h, const std::string& frameNode, bool labelled,
                       int labelSize, const std::string& labels) {
  std::string children = frameNode;
  if (labelled) children += text("label", 0, 0, w, h, labelSize, "CenterMiddle");
  children += collision("hit", 0, 0, w, h);
  // TextName and CollisionName repeat the names of the children added above; a button without a
  // label leaves TextName empty.
  return node("ButtonComponentNode", name, x, y, w, h, children,
              labels + "<Label/><TextName>" + (labelled ? "label" : "") + "</TextName><CollisionName>hit</CollisionName>");
}

}  // namespace

// Each look gives two keys to both lists at the same frames, which keeps the label played on the
// parent in step with the colours on its child. Keys are written in the order of `looks`, and the
// tables passed in are sorted by rising frame.
LookTimelines lookTimelines(std::span<const LabelLook> looks) {
  std::string labels, colours;
  for (const LabelLook& look : looks) {
    labels += label(look.frame, "Play", look.label) + label(look.endFrame, "Stop", look.end);
    // Linear on the first key moves the added colour towards `endAdd`: for "on_start", red goes
    // from 0.25 at frame 30 to 0 at frame 34. The multiplier is the same in both keys, so it stays
    // constant throughout.
    colours += key(look.frame, rgb("AddColor", look.add[0], look.add[1], look.add[2]) +
                                   rgb("MulColor", look.mul[0], look.mul[1], look.mul[2]),
                   "Linear") +
               key(look.endFrame, rgb("AddColor", look.endAdd[0], look.endAdd[1], look.endAdd[2]) +
                                      rgb("MulColor", look.mul[0], look.mul[1], look.mul[2]));
  }
  return {timeline("LabelKey", labels), timeline("ColorKey", colours)};
}

std::string button(const std::string& name, int x, int y, int w, int h, const char* frameLabel, bool labelled,
                   int labelSize) {
  return buttonNode(name, x, y, w, h, frame("frame", frameLabel, 0, 0, w, h), labelled, labelSize, "");
}

std::string stateButton(const std::string& name, int x, int y, int w, int h, const char* frameLabel, bool labelled,
                        int labelSize) {
  // One call supplies both halves: the colours go to the frame, the labels to the button node
  // around it.
  const LookTimelines looks = lookTimelines(kStateLooks);
  return buttonNode(name, x, y, w, h, frame("frame", frameLabel, 0, 0, w, h, looks.colours), labelled, labelSize,
                    looks.labels);
}

// `itemName` must be the name of the node in `item`, as "slot" is for the slot list. The template
// stands beside the scroll view, not in its "content" group, which starts empty.
std::string list(const std::string& name, const std::string& item, const char* itemName, int w, int h, bool masked) {
  const std::string view = node("ScrollviewComponentNode", "view", 0, 0, w, h,
                                group("content", 0, 0, w, h) + collision("drag", 0, 0, w, h),
                                "<ViewName>content</ViewName><CollisionName>drag</CollisionName>",
                                masked ? "<ChildMask>true</ChildMask>" : "");
  return node("ListComponentNode", name, 0, 0, w, h, item + view,
              std::string("<ItemName>") + itemName + "</ItemName><ViewName>view</ViewName><DefaultXNum>1</DefaultXNum>");
}

// These labels are the ones that image nodes carry in ImageAssetLabel, so a layer has to list here
// the pictures its nodes name.
std::string assets(std::initializer_list<const char*> labels) {
  std::string out = "<ImageAssets>";
  for (const char* label : labels)
    out += std::string("<ImageAsset><ChipList></ChipList><Label>") + label + "</Label><Path>" + label +
           ".png</Path></ImageAsset>";
  return out + "</ImageAssets>";
}

std::string layer(const std::string& widget, int width, int height, const std::string& assetTable,
                  const std::string& roots) {
  // The single widget node starts at 0, 0 and fills the whole resolution, so the roots are placed
  // in the layer's own design pixels.
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>" + num(width) +
         "</ResolutionWidth><ResolutionHeight>" + num(height) + "</ResolutionHeight>" + assetTable + "<Widgets>" +
         node("WidgetNode", widget, 0, 0, width, height, roots) + "</Widgets></Layer>\n";
}

// Layers are given by bare name, such as "save_h" for layers/save_h.gut, without folder or
// extension.
std::string menu(const std::string& landscape, const std::string& portrait) {
  return "<root><menu><hLayer><layer>" + landscape + "</layer></hLayer><vLayer><layer>" + portrait +
         "</layer></vLayer></menu></root>\n";
}

}  // namespace brisk::game::tools::layout
