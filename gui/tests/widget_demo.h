/*
 * Builds the layout XML of the demo by joining strings, with no state between calls. Small helpers
 * write positions, rectangles, hit areas, buttons and timelines; one function for each widget puts
 * them together, and layer() nests the results in a single document. windowComponent() is a
 * document of its own, which references() names by file path. Widgets find their parts by name, so
 * the text in a key such as CollisionName, ItemName or Label must match the node it refers to.
 * Names are inserted without XML escaping and must not contain markup characters.
 */
#pragma once

// The widget demo layer (design 1280 x 720): a carousel of six cards, a credits roll of two row
// templates beside a badge its cue plays, a tab of three pages switched by a button set, a slider bar,
// a magnetic slider of three stops with a page each, an input text, an icon made from the widget's
// library and a window made from the component file "demo_window". Pages and cards carry timelines
// whose labels the widgets play. Every picture is a plain rectangle, every text in the "Common" font.

#include <string>

namespace mk::gui::testing::demo {

// std::to_string writes a float with six decimals, so 0.15f becomes "0.150000". Differences below
// that precision are lost.
inline std::string num(float v) {
  std::string text = std::to_string(v);
  return text;
}

// Size uses the same X and Y tags as Position, for width and height. Coordinates are relative to
// the parent node, which is why hit areas and faces inside a widget start at 0, 0.
inline std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}

// The colour is given as multipliers from 0 to 1, and NoTexture goes with the empty asset label.
// Keep the empty "<Children/>" spelled exactly so: fading() searches for it to place its timeline.
inline std::string plain(const std::string& name, int x, int y, int w, int h, float r, float g, float b) {
  return "<ImageNode><Name>" + name + "</Name>" + place(x, y, w, h) + "<MulColor><X>" + num(r) + "</X><Y>" + num(g) +
         "</Y><Z>" + num(b) + "</Z></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

// Has no position of its own: it sits at the parent's origin, so callers pass the parent's full
// size to make the whole widget react.
inline std::string hit(const std::string& name, int w, int h) {
  return "<CollisionNode><Name>" + name + "</Name>" + place(0, 0, w, h) + "<Children/></CollisionNode>";
}

// Face and hit area both take the button's full size. The text in own is put behind the fixed
// keys, inside the button's element; the tab passes its toggle keys this way. The inner names can
// repeat from button to button, since each button has its own children.
inline std::string button(const std::string& name, int x, int y, int w, int h, float r, float g, float b,
                          const std::string& own = "") {
  return "<ButtonComponentNode><Name>" + name + "</Name>" + place(x, y, w, h) + "<Children>" +
         plain("face", 0, 0, w, h, r, g, b) + hit("hit", w, h) +
         "</Children><TextName>none</TextName><CollisionName>hit</CollisionName>" + own + "</ButtonComponentNode>";
}

inline std::string labelKey(int frame, const char* type, const std::string& label) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>" + type + "</LabelType><Label>" +
         label + "</Label></AnimationKey>";
}

inline std::string alphaKey(int frame, float alpha) {
  return "<AnimationKey><Frame>" + std::to_string(frame) +
         "</Frame><InterpolationType>Linear</InterpolationType><Alpha>" + num(alpha) + "</Alpha></AnimationKey>";
}

// Timelines of 30 frames a second: the labels of a node, each running 3 frames, and the alpha that a
// child of that node takes over the same frames (a node's key lists follow its parent's timeline).
struct Segment {
  const char* label;
  // Alpha at the first frame of the segment and three frames later. Equal values hold the alpha
  // steady while the label plays.
  float from, to;
};
// The type is appended to form the xsi:type name, for example "AnimationKeyFrameListOfLabelKey".
// The xsi prefix is not declared here, so the root element of the surrounding document has to do
// it, as layer() does.
inline std::string timelineOf(const std::string& type, const std::string& keys) {
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
         "xsi:type=\"AnimationKeyFrameListOf" +
         type + "\"><Keys>" + keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}
// N is deduced from the array, so a segment can be added without changing a count. Segment i plays
// from frame 10i and stops at 10i + 3 under the label with "_end" added: the third one,
// "off_start" on a card, runs from 20 to 23, a tenth of a second at 30 frames a second.
template <size_t N>
std::string labelTimeline(const Segment (&segments)[N]) {
  std::string keys;
  int frame = 0;
  for (const Segment& s : segments) {
    keys += labelKey(frame, "Play", s.label) + labelKey(frame + 3, "Stop", std::string(s.label) + "_end");
    frame += 10;
  }
  return timelineOf("LabelKey", keys);
}
// Must step through the frames exactly as labelTimeline does, 3 frames of change and a start every
// 10, and be given the same array. Otherwise a label played on the parent would run over another
// segment's alpha.
template <size_t N>
std::string alphaTimeline(const Segment (&segments)[N]) {
  std::string keys;
  int frame = 0;
  for (const Segment& s : segments) {
    keys += alphaKey(frame, s.from) + alphaKey(frame + 3, s.to);
    frame += 10;
  }
  return timelineOf("AlphaKey", keys);
}
// A plain rectangle whose alpha follows its parent's labels.
template <size_t N>
std::string fading(const std::string& name, int x, int y, int w, int h, float r, float g, float b,
                   const Segment (&segments)[N]) {
  std::string node = plain(name, x, y, w, h, r, g, b);
  // The timeline goes directly behind the empty child list, as a sibling element. If plain() wrote
  // that tag differently, find would return npos and the sum would wrap to a small offset inside
  // the opening tags. insert returns a reference to the local string, so the caller receives a
  // copy.
  return node.insert(node.find("<Children/>") + std::string("<Children/>").size(), alphaTimeline(segments));
}

inline std::string carousel() {
  // Pressing dims the card from 1 to 0.8 and "on_start" brings it back; the other labels keep it
  // at 1. The same array feeds the card's labels and its face's alpha below.
  const Segment card[] = {{"off", 1, 1},        {"select_start", 1, 1}, {"off_start", 1, 1},
                          {"down_start", 1, 0.8f}, {"on_start", 0.8f, 1}};
  // ItemName points to the one card written here, the template for the six of DefaultNum. At x 300
  // and 160 wide its centre is 380, the middle of the 760 wide list. The "drag" area covers the
  // whole list, while each card has its own hit area.
  return "<AttachmentListComponentNode><Name>carousel</Name>" + place(40, 40, 760, 240) +
         "<ChildMask>true</ChildMask><Children><ListItemComponentNode><Name>card</Name>" + place(300, 50, 160, 160) +
         "<Children>" + fading("face", 0, 0, 160, 160, 0.9f, 0.9f, 0.9f, card) + hit("hit", 160, 160) + "</Children>" +
         labelTimeline(card) + "<CollisionName>hit</CollisionName></ListItemComponentNode>" + hit("drag", 760, 240) +
         "</Children><CollisionName>drag</CollisionName><ItemName>card</ItemName><Direction>HORIZONTIAL</Direction>"
         "<AttachPoint>CENTER</AttachPoint><IsRotate>true</IsRotate><IsVisibleBack>false</IsVisibleBack>"
         "<LeftMargin>10</LeftMargin><RightMargin>10</RightMargin><DefaultNum>6</DefaultNum>"
         "<SelectedScale><X>1.25</X><Y>1.25</Y></SelectedScale><SelectedPosition><X>0</X><Y>-20</Y></SelectedPosition>"
         "<UnSelectedAlpha>0.6</UnSelectedAlpha><ScrollMoveRate>1</ScrollMoveRate><MaxVelocity>50</MaxVelocity>"
         "<Acceleration>-70</Acceleration></AttachmentListComponentNode>";
}

inline std::string credits() {
  // Makes one row template: a 10 x 10 item at x 20 whose picture, 36 high, has the width passed
  // in. The two rows differ in name, width and colour.
  const auto row = [](const char* name, int w, float r, float g, float b) {
    return std::string("<ListItemComponentNode><Name>") + name + "</Name>" + place(20, 0, 10, 10) + "<Children>" +
           plain("image", 0, 0, w, 36, r, g, b) + "</Children></ListItemComponentNode>";
  };
  const Segment badge[] = {{"idle", 0.3f, 0.3f}, {"roll", 0.3f, 1}};
  // The start offset of 300 equals the list's height. The badge is written after the list as its
  // sibling, not as a child, so the list's mask doesn't enclose it; at y 350 it begins 10 below
  // the list's lower edge of 340.
  return "<AutoScrollListComponentNode><Name>credits</Name>" + place(840, 40, 400, 300) +
         "<ChildMask>true</ChildMask><Children>" + row("line", 360, 0.8f, 0.7f, 0.3f) +
         row("short", 240, 0.3f, 0.6f, 0.9f) +
         "</Children><Dir>0</Dir><StartOffset>300</StartOffset><ScrollSpeed>2</ScrollSpeed><ListItemNum>12</ListItemNum>"
         "</AutoScrollListComponentNode><ComponentNode><Name>badge</Name><Tag>fx</Tag>" +
         place(840, 350, 400, 20) + "<Children>" + fading("bar", 0, 0, 400, 20, 0.9f, 0.3f, 0.3f, badge) + "</Children>" +
         labelTimeline(badge) + "</ComponentNode>";
}

inline std::string tab() {
  // Three pairs of labels, plain, L2R and R2L, with the same fades: "in" goes from 0 to 1 and
  // "out" from 1 to 0. A page therefore looks alike whichever direction the tab plays.
  const Segment page[] = {{"in_start", 0, 1},    {"out_start", 1, 0},    {"in_startL2R", 0, 1},
                          {"out_startL2R", 1, 0}, {"in_startR2L", 0, 1}, {"out_startR2L", 1, 0}};
  const float colours[3][3] = {{0.8f, 0.3f, 0.3f}, {0.3f, 0.8f, 0.3f}, {0.3f, 0.3f, 0.8f}};
  std::string heads, pages;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // Heads are 190 wide at steps of 200, which leaves gaps of 10 and ends at 590 within the 600
    // of the tab. Only the first starts down, so exactly one head is selected at the beginning.
    heads += button("head" + n, 200 * i, 0, 190, 50, colours[i][0], colours[i][1], colours[i][2],
                    std::string("<IsUseToggle>true</IsUseToggle><IsToggleDown>") + (i == 0 ? "true" : "false") +
                        "</IsToggleDown>");
    // The three pages lie on the same spot below the heads, from y 60 to the tab's full height of
    // 360, so their alpha decides which one is seen. Each has its head's colour darkened to 0.6.
    pages += "<ComponentNode><Name>page" + n + "</Name>" + place(0, 60, 600, 300) + "<Children>" +
             fading("panel", 0, 0, 600, 300, colours[i][0] * 0.6f, colours[i][1] * 0.6f, colours[i][2] * 0.6f, page) +
             "</Children>" + labelTimeline(page) + "</ComponentNode>";
  }
  return "<TabComponentNode><Name>tab</Name>" + place(40, 320, 600, 360) +
         "<Children><ButtonSetComponentNode><Name>heads</Name>" + place(0, 0, 600, 50) + "<Children>" + heads +
         "</Children></ButtonSetComponentNode>" + pages + "</Children><ButtonSetName>heads</ButtonSetName>"
         "</TabComponentNode>";
}

inline std::string sliders() {
  // "off" and "select" hold 0.3 and 1, while the two "_start" labels fade between them, so each
  // fade ends at the alpha its resting label holds.
  const Segment mark[] = {{"off", 0.3f, 0.3f}, {"select", 1, 1}, {"select_start", 0.3f, 1}, {"off_start", 1, 0.3f}};
  std::string stops, marks;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // Written out instead of calling hit(), which places its node at 0, 0; the stops stand at x 0,
    // 160 and 320. The last ends at 420, the slider's width, and each has the size of the knob
    // that rests on it.
    stops += "<CollisionNode><Name>stop" + n + "</Name>" + place(160 * i, 0, 100, 40) + "<Children/></CollisionNode>";
    marks += "<ComponentNode><Name>mark" + n + "</Name>" + place(160 * i, 48, 100, 12) + "<Children>" +
             fading("dot", 0, 0, 100, 12, 1, 1, 1, mark) + "</Children>" + labelTimeline(mark) + "</ComponentNode>";
  }
  // The range 0 to 100 is given twice, in the gauge and in the bar, and the two have to agree; the
  // starting value of 50 is the gauge's. Both sliders call their button "knob", which works
  // because each has it among its own children.
  return "<SliderBarComponentNode><Name>volume</Name>" + place(680, 330, 560, 40) + "<Children>" +
         plain("track", 0, 16, 560, 8, 0.5f, 0.5f, 0.5f) +
         "<GaugeComponentNode><Name>gauge</Name>" + place(0, 0, 560, 40) +
         "<Children/><FrontName>none</FrontName><DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax>"
         "<DefaultValue>50</DefaultValue></GaugeComponentNode>" +
         button("knob", 0, 0, 40, 40, 1, 0.8f, 0.2f) +
         "</Children><ButtonName>knob</ButtonName><GaugeName>gauge</GaugeName><DefaultMax>100</DefaultMax>"
         "<DefaultMin>0</DefaultMin></SliderBarComponentNode>"
         "<MagneticSliderComponentNode><Name>mode</Name>" +
         place(680, 400, 420, 60) + "<Children>" + plain("rail", 0, 16, 420, 8, 0.4f, 0.4f, 0.4f) + stops + marks +
         button("knob", 0, 0, 100, 40, 0.2f, 0.8f, 0.8f) +
         "</Children><ButtonName>knob</ButtonName></MagneticSliderComponentNode>";
}

// The text is black on a nearly white field and inset by 10 on each side: 380 x 40 within 400 x
// 60. The hit area comes last and covers the field entirely.
inline std::string inputText() {
  return "<InputTextComponentNode><Name>name</Name>" + place(680, 480, 400, 60) + "<Children>" +
         plain("field", 0, 0, 400, 60, 0.95f, 0.95f, 0.95f) + "<TextNode><Name>text</Name>" + place(10, 10, 380, 40) +
         "<MulColor><X>0</X><Y>0</Y><Z>0</Z></MulColor><Children/><FontName>Common</FontName><FontSize>28</FontSize>"
         "</TextNode>" +
         hit("hit", 400, 60) +
         "</Children><TextName>text</TextName><CollisionName>hit</CollisionName><StringCount>10</StringCount>"
         "</InputTextComponentNode>";
}

// The icon by reference to the widget's library, the window by reference to its file.
inline std::string references() {
  // Nothing is drawn from here directly. "badgeicon" must equal the Label in library(), and the
  // file path must lead to the document of windowComponent(). The sizes repeat those of the
  // referenced parts, 120 x 120 and 400 x 120.
  return "<IconComponentRefNodeOfComponentReferenceWidget><Reference><Label>badgeicon</Label></Reference>"
         "<Name>icon</Name>" +
         place(1120, 480, 120, 120) +
         "<Children/></IconComponentRefNodeOfComponentReferenceWidget>"
         "<WindowComponentRefNodeOfComponentReferenceFile><Reference><FilePath>demo_window.gut</FilePath></Reference>"
         "<Name>window</Name>" +
         place(680, 570, 400, 120) + "<Children/></WindowComponentRefNodeOfComponentReferenceFile>";
}

// The inner square of 80 is inset by 20 on every side, so it is centred in the outer one of 120.
// InnerName and OuterName tie the two pictures to the icon.
inline std::string library() {
  return "<IconComponentNode><Name>badgeicon</Name>" + place(0, 0, 120, 120) + "<Children>" +
         plain("outer", 0, 0, 120, 120, 0.6f, 0.4f, 0.8f) + plain("inner", 20, 20, 80, 80, 0.9f, 0.8f, 1.0f) +
         "</Children><Label>badgeicon</Label><InnerName>inner</InnerName><OuterName>outer</OuterName>"
         "</IconComponentNode>";
}

// The layer file.
inline std::string layer() {
  // The root declares xsi for the timelines nested below. The full-size background is the first
  // child, ahead of the widgets. The library goes into Components, beside Children, so the icon
  // there is a definition for references() and not another node of the demo.
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>demo</Name>" +
         place(0, 0, 1280, 720) + "<Children>" + plain("back", 0, 0, 1280, 720, 0.15f, 0.15f, 0.2f) + carousel() +
         credits() + tab() + sliders() + inputText() + references() + "</Children><Components>" + library() +
         "</Components></WidgetNode></Widgets></Layer>";
}

// The component file "demo_window" (under the GUI root's "components").
inline std::string windowComponent() {
  // Unlike the nodes in the layer, the root is a general ComponentNode whose real type stands in
  // xsi:type. The close button, 50 wide at x 340, leaves 10 to the right edge of 400, the same as
  // its distance from the top.
  return "<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"WindowComponentNode\">"
         "<FilePath>demo_window</FilePath><Name>window</Name>" +
         place(0, 0, 400, 120) + "<Children>" + plain("back", 0, 0, 400, 120, 0.25f, 0.3f, 0.35f) +
         button("close", 340, 10, 50, 50, 0.9f, 0.4f, 0.4f) +
         "</Children><BackName>back</BackName><ButtonName>close</ButtonName></ComponentNode>";
}

}  // namespace mk::gui::testing::demo
