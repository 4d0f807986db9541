// The GUI's pad focus over buttons, driving the shell's drawn cursor: pad bits scripted frame by frame
// against layouts of buttons, with the cursor's position, animation and fade read back from the
// cursor itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/tests/list_fixture.h"
#include "gui/tests/touch_fixture.h"
#include "brisk/fw/frame/drawcursor.h"
#include "gui/input/guifocusmanager.h"
#include "gui/nodes/widgetnode.h"
#include "brisk/tests/recording_overlay_painter.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/guilist.h"
#include "gui/tests/widget_demo.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace brisk::fw::frame {
namespace {

using mk::gui::ButtonComponentNode;
using mk::gui::CollisionNode;
using mk::gui::GuiFocusEntry;
using mk::gui::GuiFocusManager;
using mk::gui::GuiLayer;
using mk::gui::GuiManager;
using mk::gui::GuiNode;
using mk::gui::GuiPointerRecord;
using mk::gui::IGuiNode;
using mk::gui::ListComponentNode;
using mk::gui::WidgetNode;
using nutmeg::NmQID;
using testing::OverlayFolder;
using testing::RecordingOverlayPainter;

constexpr uint32_t kUp = GuiFocusManager::kPadUp, kRight = GuiFocusManager::kPadRight;
constexpr uint32_t kDown = GuiFocusManager::kPadDown, kLeft = GuiFocusManager::kPadLeft;
constexpr uint32_t kDecide = GuiFocusManager::kPadDecide, kCancel = GuiFocusManager::kPadCancel;
constexpr char kCursorConfig[] = "root/system/cursor.config";
// The cursor picture hangs 20 pixels left of the point it marks.
constexpr float kCursorOffsetX = -20.0f;

// One frame of the pad: the bits that went down, those that auto-repeat, and those that came up.
struct Pad {
  uint32_t press = 0, repeat = 0, release = 0;
};
// A fresh press also counts as the first repeat; a held direction only repeats.
Pad pressed(uint32_t bits) { return {bits, bits, 0}; }
Pad repeated(uint32_t bits) { return {0, bits, 0}; }

struct Point {
  float x = 0.0f, y = 0.0f;
};

class FocusTest : public mk::gui::testing::TouchFixture {
protected:
  FocusTest() {
    folder.config(kCursorConfig,
                  "base_screen_width: 1280\nbase_screen_height: 720\ncursor_img_num: 2\n"
                  "image0_texture: arrow.png\nimage1_texture: wait.png\nnormal_texture: 0\nwait_texture: 1\n"
                  "fade_in_sec: 0.2\nfade_out_sec: 0.2\nbase_cursor_offset_x: -20\n");
    folder.picture("arrow.png", tools::numberedCells(16, 16, 1, 1));
    folder.picture("wait.png", tools::numberedCells(32, 32, 1, 1));
    cursor = makeCursor();
    manager->setCursor(1, cursor);
    manager->setButtonClickCallback([this](ButtonComponentNode* button, int32_t) {
      clicks.push_back(button->getName()->text);
    });
  }
  ~FocusTest() override {
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    DrawCursor::releaseShared();
  }

  std::shared_ptr<DrawCursor> makeCursor() {
    auto made = std::make_shared<DrawCursor>();
    made->setup(kCursorConfig, folder.root().c_str(), 1280, 720);
    made->onScreenSize(1280, 720);
    return made;
  }

  // A button of w x h at (x, y) with its own collision, under `parent` (a root when null).
  ButtonComponentNode* button(const char* name, float x, float y, GuiNode* parent = nullptr, GuiLayer* in = nullptr,
                              float w = 100.0f, float h = 50.0f) {
    auto* made = new ButtonComponentNode(in != nullptr ? in : layer.get(), parent);
    made->setName(NmQID(name));
    made->setSize(w, h);
    made->ensureCollision(false);  // placed at the button's position, so made at the origin
    made->setPosition(x, y);
    attach(made, parent);
    return made;
  }
  WidgetNode* widget(const char* name) {
    auto* made = new WidgetNode(layer.get(), nullptr);
    made->setName(NmQID(name));
    attach(made, nullptr);
    return made;
  }
  // A plain collision node of w x h at (x, y) under `parent`.
  CollisionNode* cover(GuiNode* parent, float x, float y, float w, float h) {
    auto* made = new CollisionNode(layer.get(), parent);
    made->setName(NmQID("cover"));
    made->setPosition(x, y);
    made->setSize(w, h);
    attach(made, parent);
    return made;
  }
  void attach(GuiNode* node, GuiNode* parent) {
    if (parent != nullptr) {
      parent->addChild(node);
    } else {
      roots.push_back(node);
    }
    GuiNode* root = parent != nullptr ? parent : node;
    root->refresh(0.0f, true);
    node->setup();
    // The frame update gives every collision node its stacking order: later nodes lie above.
    for (GuiNode* each : roots) each->update(0.0f, true);
  }

  GuiNode* named(const char* name) const {
    for (GuiNode* root : roots)
      if (GuiNode* found = root->findByName(NmQID(name))) return found;
    return nullptr;
  }
  GuiFocusManager* focus() const { return manager->getFocusManager(); }
  // The focused button's name; "" without a focus.
  std::string focused() const {
    CollisionNode* node = focus()->focusedNode();
    return node != nullptr && node->getParent() != nullptr ? node->getParent()->getName()->text : "";
  }
  static GuiFocusEntry entry(GuiNode* node) { return {static_cast<IGuiNode*>(node), 0}; }

  // One GUI update with that pad frame, then the trees' frame passes.
  void frame(Pad pad = {}, float dt = 0.05f) {
    system->setPadPress(pad.press);
    system->setPadRepeat(pad.repeat);
    system->setPadRelease(pad.release);
    system->setPadHold(pad.press | pad.repeat);
    system->update(dt);
    for (GuiNode* root : roots) {
      root->update(dt, false);
      root->refresh(dt, false);
    }
  }
  // Where the cursor draws its picture; nothing while it is not visible.
  std::optional<Point> drawnAt(DrawCursor& drawn) {
    painter.clear();
    drawn.draw();
    if (painter.quads.empty()) return std::nullopt;
    return Point{painter.quads[0].centreX(), painter.quads[0].centreY()};
  }
  // The point the cursor marks on a button of height 50 at (x, y): the middle of its left edge.
  static Point markOf(float x, float y) { return {x + kCursorOffsetX, y + 25.0f}; }

  RecordingOverlayPainter painter;
  OverlayFolder folder;
  std::shared_ptr<DrawCursor> cursor;
  std::vector<GuiNode*> roots;
  std::vector<std::string> clicks;
};

#define EXPECT_DRAWN_AT(drawn, point)                   \
  do {                                                  \
    const std::optional<Point> at = drawnAt(drawn);     \
    ASSERT_TRUE(at.has_value()) << "the cursor is not drawn"; \
    EXPECT_FLOAT_EQ(at->x, (point).x);                  \
    EXPECT_FLOAT_EQ(at->y, (point).y);                  \
  } while (0)

// The topmost button takes the focus by itself; the cursor fades in over it, slides 128 pixels a frame
// to the button the pad moved to with its normal animation, and waits there with the wait animation.
TEST_F(FocusTest, TheCursorFadesInOnTheDefaultFocusAndSlidesToTheNextButton) {
  button("right", 700, 300);
  button("left", 100, 300);  // made last: above the other, the default
  frame();
  EXPECT_EQ(focused(), "left");
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(cursor->fadeState(), 1);
  EXPECT_DRAWN_AT(*cursor, markOf(100, 300));

  frame(pressed(kRight));
  EXPECT_EQ(focused(), "right");
  const struct {
    float x;
    int mode;  // 0 normal, 1 wait
  } rows[] = {{208, 0}, {336, 0}, {464, 0}, {592, 0}, {680, 1}, {680, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.x);
    EXPECT_DRAWN_AT(*cursor, (Point{row.x, 325}));
    EXPECT_EQ(cursor->mode(), row.mode);
    frame();
  }
}

// Up with two candidates at the same distance: the one below the other in stacking order wins.
TEST_F(FocusTest, OfTwoEquallyDistantCandidatesTheLowerOneWins) {
  const struct {
    const char* first;  // made first: the lower of the two
    const char* second;
  } rows[] = {{"a", "b"}, {"b", "a"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    ButtonComponentNode* start = button("start", 500, 400);
    const auto place = [&](const char* name) { button(name, std::string(name) == "a" ? 380 : 620, 200); };
    place(row.first);
    place(row.second);
    manager->setFocus(entry(start));
    frame();
    frame(pressed(kUp));
    EXPECT_EQ(focused(), row.first);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    roots.clear();
  }
}

// Distances are measured without overflow: a candidate 65,536 design pixels away (whose square, in 32
// bits, would wrap round to nothing) is the farther, not the nearest.
TEST_F(FocusTest, AFarCandidateIsFartherHoweverFarItLies) {
  for (float farX : {100.0f + 65536.0f, 100.0f + 92682.0f, 100.0f + 5.0e6f}) {
    SCOPED_TRACE(farX);
    ButtonComponentNode* start = button("start", 100, 300);
    button("far", farX, 300);
    button("near", 700, 300);
    manager->setFocus(entry(start));
    frame();
    frame(pressed(kRight));
    EXPECT_EQ(focused(), "near");
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    roots.clear();
  }
}

// Holding up (repeats only) at the top row stays; a fresh press wraps round to the bottom row, to the
// button nearest by its left edge, and down at the bottom to the top.
TEST_F(FocusTest, AFreshPressWrapsRoundAtTheEdgeAndAHeldOneStays) {
  for (float y : {100.0f, 300.0f, 500.0f})
    for (float x : {200.0f, 600.0f}) {
      const std::string name = std::string(y == 100 ? "top" : y == 300 ? "middle" : "bottom") + (x == 200 ? "L" : "R");
      button(name.c_str(), x, y);
    }
  const struct {
    const char* from;
    Pad pad;
    const char* to;
  } rows[] = {
      {"topL", repeated(kUp), "topL"},       {"topL", pressed(kUp), "bottomL"},  {"topR", pressed(kUp), "bottomR"},
      {"bottomR", repeated(kDown), "bottomR"}, {"bottomR", pressed(kDown), "topR"}, {"middleL", repeated(kUp), "topL"},
      {"middleR", pressed(kLeft), "middleL"},  {"middleR", repeated(kRight), "middleR"}, {"middleR", pressed(kRight), "middleL"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    manager->setFocus(entry(named(row.from)));
    frame();
    frame(row.pad);
    EXPECT_EQ(focused(), row.to);
  }
}

// A candidate whose left edge is covered at mid-height by a higher node of another widget is passed
// over, and so is one that a higher node covers whole; a node of the same widget over the edge alone
// hides nothing.
TEST_F(FocusTest, CoveredCandidatesArePassedOver) {
  const struct {
    const char* name;
    bool otherWidget;
    float x, y, w, h;  // the covering node
    const char* to;
  } rows[] = {
      {"edge covered from another widget", true, 380, 310, 40, 30, "far"},
      {"edge covered in the same widget", false, 380, 310, 40, 30, "near"},
      {"covered whole in the same widget", false, 390, 290, 120, 70, "far"},
      {"a lower node over the edge", true, 380, 310, 40, 30, "near"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Nodes lie above those updated before them: the widget drawn first lies lower.
    const bool lower = std::string(row.name).find("lower") != std::string::npos;
    WidgetNode* other = lower ? widget("other") : nullptr;
    WidgetNode* mine = widget("mine");
    if (other == nullptr) other = widget("other");
    ButtonComponentNode* start = button("start", 100, 300, mine);
    button("near", 400, 300, mine);
    button("far", 800, 300, mine);
    cover(row.otherWidget ? other : mine, row.x, row.y, row.w, row.h);
    manager->setFocus(entry(start));
    frame();
    frame(pressed(kRight));
    EXPECT_EQ(focused(), row.to);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    roots.clear();
  }
}

// With user candidates only they can be reached; decide (and cancel with a widget on the pad's stack)
// empties the list, and the other buttons can be reached again.
TEST_F(FocusTest, UserCandidatesAloneCanBeReachedUntilDecideOrCancel) {
  const struct {
    const char* name;
    Pad pad;
    const char* clicked;
  } rows[] = {{"decide", pressed(kDecide), "z"}, {"cancel", pressed(kCancel), ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* x = button("x", 100, 300);
    button("y", 400, 300);
    auto* z = button("z", 700, 300);
    WidgetNode* panel = widget("panel");
    button("panelButton", 100, 600, panel);
    manager->addUserFocusCollision(x->collision());
    manager->addUserFocusCollision(z->collision());
    manager->addUserFocusCollision(z);  // not a collision node: refused
    EXPECT_EQ(focus()->userCandidates.size(), 2u);
    manager->setFocus(entry(x));
    frame();
    frame(pressed(kRight));
    EXPECT_EQ(focused(), "z");
    if (std::string(row.name) == "cancel") {
      manager->pushFocusWidget(panel);  // the panel takes the pad, then gives it back
      manager->leaveFocusWidgetState();
    }
    for (int i = 0; i < 8; ++i) frame();  // the cursor arrives
    clicks.clear();
    frame(row.pad);
    EXPECT_TRUE(focus()->userCandidates.empty());
    EXPECT_EQ(clicks, row.clicked[0] != 0 ? std::vector<std::string>{row.clicked} : std::vector<std::string>{});
    manager->leaveFocusWidgetState();
    manager->removeFocusWidget(panel->firstChild()->firstChild());
    frame(pressed(kLeft));
    EXPECT_EQ(focused(), "y");
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    roots.clear();
  }
}

// Two focus changes in one frame push only the focus the frame began with; popping returns to it.
TEST_F(FocusTest, OnePushPerFrame) {
  auto* a = button("a", 100, 100);
  auto* b = button("b", 100, 300);
  auto* c = button("c", 100, 500);
  manager->setFocus(entry(a));
  frame();
  manager->pushFocus(entry(b));
  manager->pushFocus(entry(c));
  EXPECT_EQ(focused(), "c");
  ASSERT_EQ(focus()->focusStack.size(), 1u);
  frame();
  manager->popFocus();
  EXPECT_EQ(focused(), "a");
  EXPECT_TRUE(focus()->focusStack.empty());
}

// While the mouse hovers the pad does nothing and the cursor sits at the pointer; when it leaves, the
// flags saved when the hover began come back and the pad moves the focus again.
TEST_F(FocusTest, PointerModeIgnoresThePadAndLeavingItRestoresTheFlags) {
  auto* a = button("a", 100, 300);
  button("b", 700, 300);
  manager->setFocus(entry(a));
  for (int i = 0; i < 8; ++i) frame();
  const uint32_t before = focus()->flags;
  // Screen pixels, no slide: as the main frame hovers. 1280 x 720 fits the 1280 x 960 design at 0.75.
  const GuiPointerRecord record{640.0f, 360.0f, {1, 1, 1}};
  system->mouseHover(&record);
  EXPECT_EQ(focus()->pointerX(), 640);
  EXPECT_EQ(focus()->pointerY(), 480);
  for (int i = 0; i < 3; ++i) {
    system->mouseHover(&record);
    frame(pressed(kRight));
  }
  EXPECT_EQ(focused(), "a");
  EXPECT_DRAWN_AT(*cursor, (Point{640, 360}));
  system->mouseLeave();
  EXPECT_EQ(focus()->flags, before);
  frame(pressed(kRight));
  EXPECT_EQ(focused(), "b");
}

// With two managers that both have focusable candidates only the first moves its focus and places the
// cursor they share; when the first has none, the second does.
TEST_F(FocusTest, OnlyTheFirstManagerWithCandidatesMovesTheCursor) {
  GuiManager* second = system->createManager();
  second->setScreenRect(1280, 720, 0, 0);
  nutmeg::NmRefCounted<GuiLayer> secondLayer(new GuiLayer(NmQID("second")));
  secondLayer->manager = second;
  secondLayer->opened = true;
  second->setCursor(1, cursor);
  auto* a = button("a", 100, 300);
  button("b", 700, 300);
  auto* c = button("c", 100, 500, nullptr, secondLayer.get());
  button("d", 700, 500, nullptr, secondLayer.get());
  const auto focusedIn = [](GuiManager* m) {
    CollisionNode* node = m->getFocusManager()->focusedNode();
    return node != nullptr ? std::string(node->getParent()->getName()->text) : std::string();
  };
  const struct {
    const char* name;
    bool firstHasCandidates;
    const char* first;
    const char* second;
    Point cursorAt;
  } rows[] = {{"both have candidates", true, "b", "c", markOf(700, 300)},
              {"the first has none", false, "a", "d", markOf(700, 500)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    manager->setFocus(entry(a));
    second->setFocus(entry(c));
    manager->setPointerTarget(row.firstHasCandidates ? 1 : 0);
    for (int i = 0; i < 8; ++i) frame();
    frame(pressed(kRight));
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(focusedIn(manager), row.first);
    EXPECT_EQ(focusedIn(second), row.second);
    EXPECT_EQ(second->getFocusManager()->isSuspended(), row.firstHasCandidates);
    EXPECT_DRAWN_AT(*cursor, row.cursorAt);
  }
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
  roots.clear();
  secondLayer = {};
  system->destroyManager(&second);
}

// A focused button that disappears is waited for half a second: back in time, it keeps the focus;
// otherwise the focus pops back (here to the default).
TEST_F(FocusTest, AVanishedFocusIsWaitedForHalfASecond) {
  const struct {
    const char* name;
    int showAgainAfter;  // frames of 0.2 s; -1 never
    std::vector<std::string> focusPerFrame;
  } rows[] = {
      {"back after 0.2 s", 1, {"b", "b", "b", "b", "b"}},
      {"gone", -1, {"b", "b", "a", "a", "a"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    button("c", 100, 100);
    auto* b = button("b", 100, 300);
    button("a", 100, 500);  // the default
    manager->setFocus(entry(b));
    for (int i = 0; i < 8; ++i) frame();
    b->hide();
    frame({}, 0.2f);  // the post-update notices: 0.5 s to wait
    EXPECT_FLOAT_EQ(focus()->pendingTime(), 0.5f);
    for (size_t i = 0; i < row.focusPerFrame.size(); ++i) {
      if (int(i) == row.showAgainAfter) b->show();
      frame({}, 0.2f);
      EXPECT_EQ(focused(), row.focusPerFrame[i]) << "frame " << i << " pending " << focus()->pendingTime();
    }
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) delete *it;
    roots.clear();
  }
}

// The dump's focus lines: the candidates, the user candidates, the focus stack and the widgets that
// asked for the focus.
TEST_F(FocusTest, DumpLines) {
  const auto focusLines = [&] {
    nutmeg::testing::captureLog();
    manager->dump();
    std::vector<std::string> lines;
    for (const auto& [level, line] : nutmeg::testing::capturedLines())
      if (line.rfind("focus ", 0) == 0) lines.push_back(std::to_string(level) + " " + line.substr(0, line.find('\n')));
    return lines;
  };
  EXPECT_EQ(focusLines(), (std::vector<std::string>{"200 focus collision count[system] 0",
                                                    "200 focus collision count[user] 0", "200 focus stack count 0",
                                                    "200 focus widget count 0"}));
  auto* a = button("a", 100, 100);
  WidgetNode* panel = widget("panel");
  button("inPanel", 100, 300, panel);
  button("alsoInPanel", 400, 300, panel);
  manager->setFocus(entry(a));
  frame();
  panel->hide();
  panel->show();  // asks for the focus: the first focus goes on the stack
  manager->addUserFocusCollision(a->collision());
  EXPECT_EQ(focused(), "alsoInPanel");
  EXPECT_EQ(focusLines(), (std::vector<std::string>{"200 focus collision count[system] 3",
                                                    "200 focus collision count[user] 1", "200 focus stack count 1",
                                                    "200 focus widget count 1"}));
}

// The focus on a slider bar's knob: decide takes the knob, left and right move it by its knob step
// (a twentieth of the bar's travel), decide lets it go. The knob is its own collision node, which the
// slider does not grow with a capture; it is no pad candidate, yet the focus stays on it while it is
// held. A focus taken away from a held knob lets it go too.
TEST_F(FocusTest, TheSliderStateMovesTheKnobByItsStep) {
  button("other", 600, 600);
  auto* slider = new mk::gui::SliderBarComponentNode(layer.get(), nullptr);
  slider->load(element(
      "<SliderBarComponentNode><Name>slider</Name><Position><X>300</X><Y>300</Y></Position><Size><Width>240</Width>"
      "<Height>40</Height></Size><Children><GaugeComponentNode><Name>gauge</Name><Children/><FrontName>none</FrontName>"
      "<DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax><DefaultValue>50</DefaultValue></GaugeComponentNode>"
      "<CollisionNode><Name>knob</Name><Size><Width>40</Width><Height>40</Height></Size></CollisionNode>"
      "</Children><ButtonName>knob</ButtonName><GaugeName>gauge</GaugeName></SliderBarComponentNode>"));
  slider->gauge()->applyDefaults();
  attach(slider, nullptr);
  slider->setValue(50.0f);
  const auto knobX = [&] {
    float x = 0, y = 0;
    slider->knob()->getPosition(x, y);
    return x;
  };
  manager->setFocus(entry(slider));
  // The cursor slides there first: decide waits for it.
  for (int i = 0; i < 6; ++i) frame();
  ASSERT_EQ(focus()->focusedNode(), slider->knobCollision());
  frame(pressed(kDecide));
  EXPECT_TRUE(focus()->isSliderState());
  EXPECT_EQ(manager->getTouchManager()->isSingleTouchLocked(), 1);
  struct Row {
    Pad pad;
    float knob;
  } rows[] = {{pressed(kRight), 110}, {repeated(kRight), 120}, {repeated(kLeft), 110}};
  for (const Row& row : rows) {
    frame(row.pad);
    EXPECT_FLOAT_EQ(knobX(), row.knob);
    EXPECT_FLOAT_EQ(slider->gauge()->ratio(), row.knob / 200.0f);
  }
  // Held well past the half second a focus waits for a node that is no candidate.
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_EQ(focus()->focusedNode(), slider->knobCollision());
  EXPECT_TRUE(focus()->isSliderState());
  frame(pressed(kDecide));
  EXPECT_FALSE(focus()->isSliderState());
  EXPECT_EQ(manager->getTouchManager()->isSingleTouchLocked(), 0);
  EXPECT_FLOAT_EQ(knobX(), 110.0f);

  frame(pressed(kDecide));
  ASSERT_TRUE(focus()->isSliderState());
  EXPECT_EQ(manager->getTouchManager()->isSingleTouchLocked(), 1);
  manager->setFocus(entry(named("other")));
  frame();
  EXPECT_FALSE(focus()->isSliderState());
  EXPECT_EQ(manager->getTouchManager()->isSingleTouchLocked(), 0);
  EXPECT_EQ(focused(), "other");
}

// The focus on a carousel's touch area: decide enters the attachment state, where right and left step
// the carousel a card (the focus stays although the area is no candidate of its own), decide taps the
// selected card and cancel leaves.
TEST_F(FocusTest, TheAttachmentStateStepsTheCarouselAndTapsTheSelectedCard) {
  struct Clicks : mk::gui::IGuiListBehavior {
    void onItemClicked(mk::gui::ListItemComponentNode* item) override { clicked.push_back(item->getDataIndex()); }
    std::vector<int32_t> clicked;
  } heard;
  button("other", 600, 600);
  auto* carousel = new mk::gui::AttachmentListComponentNode(layer.get(), nullptr);
  carousel->load(element("<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                         mk::gui::testing::demo::carousel() + "</root>")
                     ->findChild(nullptr));
  attach(carousel, nullptr);
  carousel->resetToDefaultCount();
  carousel->addBehavior(&heard);
  const auto selected = [&] {
    GuiNode* item = carousel->getSelectedItem();
    return item != nullptr ? item->asListItemComponentNode()->getDataIndex() : -1;
  };
  manager->setFocus(entry(carousel->collision()));
  for (int i = 0; i < 6; ++i) frame();
  ASSERT_EQ(focus()->focusedNode(), carousel->collision());
  frame(pressed(kDecide));
  EXPECT_TRUE(focus()->isAttachmentState());
  struct Row {
    Pad pad;
    int32_t selected;
  } rows[] = {{pressed(kRight), 1}, {repeated(kRight), 2}, {pressed(kLeft), 1}};
  for (const Row& row : rows) {
    frame(row.pad);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(selected(), row.selected);
  }
  ASSERT_EQ(focus()->focusedNode(), carousel->collision());
  frame(pressed(kDecide));
  EXPECT_EQ(heard.clicked, std::vector<int32_t>{1});
  EXPECT_FALSE(focus()->isAttachmentState());
  carousel->removeBehavior(&heard);
}

// A grid of list entries: the pad reaches it from a button, moves between its entries by rows and
// columns (the list scrolls an entry outside its window to the nearer edge, a page with the page
// modifier), leaves it past its edge, and cancel returns to the focus before.
TEST_F(FocusTest, TheFocusMovesThroughAListsEntries) {
  button("above", 100, 50);
  auto* list = new ListComponentNode(layer.get(), nullptr);
  list->load(element(mk::gui::testing::listXml("")));
  list->setPosition(100, 200);
  attach(list, nullptr);
  ASSERT_EQ(list->createItemGrid(3, 10), 1);  // 3 columns of entries 100 x 40, 5 rows shown of 10
  list->refresh(0.0f, true);
  for (GuiNode* root : roots) root->update(0.0f, true);
  auto* beside = button("beside", 500, 200);
  const auto at = [&]() -> std::string {
    CollisionNode* node = focus()->focusedNode();
    mk::gui::ListItemComponentNode* item =
        node != nullptr && node->getParent() != nullptr ? node->getParent()->asListItemComponentNode() : nullptr;
    if (item == nullptr) return focused();
    return std::to_string(item->getListIndex()) + "," + std::to_string(item->getRow());
  };
  const auto contentY = [&] {
    float x = 0.0f, y = 0.0f;
    list->getContentPosition(&x, &y);
    return y;
  };
  manager->setFocus(entry(named("above")));
  frame();
  const struct {
    const char* name;
    Pad pad;
    uint32_t hold;
    int times;
    std::string at;  // "column,row" of an entry, or a button's name
    float contentY;
  } rows[] = {
      {"into the list", pressed(kDown), 0, 1, "0,0", 0},
      {"the entry below", pressed(kDown), 0, 1, "0,1", 0},
      {"the entry to the right", pressed(kRight), 0, 1, "1,1", 0},
      {"down to the last row shown", repeated(kDown), 0, 3, "1,4", 0},
      {"past the window: scrolled to its lower edge", repeated(kDown), 0, 1, "1,5", -40},
      {"a page down: the lowest row of the next window", pressed(kDown), GuiFocusManager::kPadPage, 1, "1,9", -200},
      {"back to the start of the row", pressed(kLeft), 0, 1, "0,9", -200},
      {"past the list's left edge: nothing there", repeated(kLeft), 0, 1, "0,9", -200},
      {"a page up: the top row of the window before", pressed(kUp), GuiFocusManager::kPadPage, 1, "0,0", 0},
      {"past the list's top: the button above", pressed(kUp), 0, 1, "above", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < row.times; ++i) {
      system->setPadPress(row.pad.press);
      system->setPadRepeat(row.pad.repeat);
      system->setPadRelease(row.pad.release);
      system->setPadHold(row.pad.press | row.pad.repeat | row.hold);
      system->update(0.05f);
      for (GuiNode* root : roots) {
        root->update(0.05f, false);
        root->refresh(0.05f, false);
      }
    }
    EXPECT_EQ(at(), row.at);
    EXPECT_FLOAT_EQ(contentY(), row.contentY);
    for (int i = 0; i < 6; ++i) frame();
  }
  // Into the list from the right, then cancel: back to the focus before (none was pushed: the default).
  manager->setFocus(entry(beside));
  frame();
  frame(pressed(kLeft));
  EXPECT_EQ(at(), "2,0");
  for (int i = 0; i < 6; ++i) frame();  // the cursor arrives
  frame({0, 0, kCancel});
  EXPECT_EQ(focus()->state(), GuiFocusManager::State::Navigate);
  EXPECT_EQ(at(), "beside");
}

}  // namespace
}  // namespace brisk::fw::frame
