// The screen manager and the screen base on the real GUI manager over the fixture layouts under
// game/tests/data/gui: use counts, failed and long-named layouts, the menu events a screen hears, the
// fixed update step, the kind table, the backdrop scale, the listener faces by feature mask, locks,
// captions, widgets bound twice and the node finder's reuse of its buffers; then the widget
// controllers over the same layouts: binding by name, delivery by the shown bit and the two adaptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/app/language.h"
#include "game/app/uiscreenmanager.h"
#include "game/app/uistringtable.h"
#include "brisk/fw/frame/logoutput.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uiscreen.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "game/player/tests/adv_player_test_support.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/textnode.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/buttonsetcomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/scrollviewcomponentnode.h"
#include "gui/input/guitouchmanager.h"
#include "zu/foundation/memory.h"

namespace brisk::game {
namespace {

using mk::gui::GuiMenu;
using mk::gui::GuiNode;
using nutmeg::NmQID;
using Calls = std::vector<std::string>;

// Builds the path from QEL_SOURCE_ROOT, so the layouts are read from the source tree and not from
// a copy beside the test binary.
std::string dataRoot() { return std::string(QEL_SOURCE_ROOT) + "/game/tests/data/gui"; }

// A screen that notes what it hears, as "<menu> <event>".
class RecordingScreen : public UiScreen {
public:
  // The screen only borrows the list and writes to it until its own destructor has run, so the
  // list must outlive the screen manager that owns the screen.
  RecordingScreen(UiScreenManager* manager, Calls* calls, uint32_t mask)
      : UiScreen(manager), calls_(calls), mask_(mask) {}
  // The base part of the screen still exists while this body runs, so menuId() can be asked here
  // and the last note carries the menu's name like the others.
  ~RecordingScreen() override { note("destroyed"); }
  void onSetup() override { note("setup"); }
  void onLoaded() override { note("loaded"); }
  void onOpenStart() override { note("openStart"); }
  // Writes the flag as a digit, true giving '1'. The note therefore holds the flag's value at the
  // moment of the call, which lets a test check that it was set before the event was sent.
  void onOpened() override { note(std::string("opened shown=") + char('0' + shown)); }
  void onCloseStart() override { note("closeStart"); }
  void onClosed() override { note(std::string("closed closed=") + char('0' + closed)); }
  // Counts the step and keeps its length, then hands it to the base. Without that last call the
  // widgets bound to the screen would receive no update.
  void update(float seconds) override {
    ++updates;
    lastStep = seconds;
    UiScreen::update(seconds);
  }
  // Notes the call before forwarding it, so "hide" stands ahead of the "closeStart" and "closed"
  // that the base call brings about when the close is immediate.
  void hide(bool immediate, bool openClose) override {
    note("hide");
    UiScreen::hide(immediate, openClose);
  }
  void releaseWidgets() override {
    note("release");
    UiScreen::releaseWidgets();
  }
  void onResize(int32_t width, int32_t height) override {
    note("resize " + std::to_string(width) + "x" + std::to_string(height));
  }
  // The answer is fixed when the screen is made. Changing the fixture's mask afterwards has no
  // effect on a screen that is already open.
  uint32_t featureMask() const override { return mask_; }
  // std::to_string prints a float with six decimals, so a value of 0.5 is expected as "0.500000"
  // in the comparisons.
  void onSliderValue(mk::gui::SliderBarComponentNode* slider, float value) override {
    note(std::string("slider ") + slider->getName()->text + " " + std::to_string(value));
  }
  void onValueChanged(mk::gui::GaugeComponentNode* gauge, float value) override {
    note(std::string("gauge ") + gauge->getName()->text + " " + std::to_string(value));
  }
  void onSelectionChanged(mk::gui::ButtonSetComponentNode* set, int32_t oldIndex, int32_t newIndex) override {
    note(std::string("set ") + set->getName()->text + " " + std::to_string(oldIndex) + ">" + std::to_string(newIndex));
  }

  int updates = 0;
  float lastStep = 0.0f;

private:
  // Puts the menu's name in front because every screen of a test writes to the same list: a resize
  // with two screens open gives "fade resize 800x600" and then "panel resize 800x600".
  void note(const std::string& what) { calls_->push_back(std::string(menuId().text) + " " + what); }
  Calls* calls_;
  uint32_t mask_;
};

// A widget that counts how often it is attached.
class CountingWidget : public UiController {
public:
  // Counts first and then lets the base do its own attaching. onDetach and update below only count
  // and do not call the base.
  void onAttach(GuiMenu* menu) override {
    ++attached;
    UiController::onAttach(menu);
  }
  void onDetach(GuiMenu*) override { ++detached; }
  void update(double seconds) override { updated += seconds; }
  int attached = 0;
  int detached = 0;
  double updated = 0.0;
};

// Fixture that holds one GUI system, one node finder and one screen manager per test, with the
// fade screen open and the transitions settled. Tests share the call list with the screens the
// manager creates, and set the mask before they open a screen.
class Screens : public ::testing::Test {
protected:
  void SetUp() override { start(1280, 720); }
  void TearDown() override { stop(); }

  // Brings everything up in the order of dependence: the system comes first because the manager
  // source asks it for the GUI manager. Waiting for the fade screen and then clearing the notes
  // means a test starts with an empty list.
  void start(int32_t width, int32_t height) {
    system = new mk::gui::GuiSystem;
    system->initialize();
    finder = new GuiNodeFinder;
    // Both functions read the fixture's system pointer when they are called, not when they are
    // made. The system must therefore still be set when the screen manager gives its GUI manager
    // back.
    UiScreenManager::GuiManagerSource source{[this] { return system->createManager(); },
                                             [this](mk::gui::GuiManager* gui) { system->destroyManager(&gui); }};
    // Called once for each new controller, and it reads the mask at that time. A test changes the
    // mask between two opens to get screens with different features. The manager takes ownership
    // of the screen and deletes it at the last close.
    screens = new UiScreenManager(source, [this](const NmQID&, UiScreenManager* manager) -> UiScreen* {
      return new RecordingScreen(manager, &calls, mask);
    });
    fade = screens->initialize(dataRoot().c_str(), width, height);
    gui()->setScreenRect(width, height, 0, 0);
    settle();
    calls.clear();
  }
  // Takes things down in reverse: deleting the screen manager hands its GUI manager back through
  // the system, so the system is finalised last. The pointers are cleared, so a test may call stop
  // and start in its middle and TearDown can still run afterwards.
  void stop() {
    delete screens;
    screens = nullptr;
    delete finder;
    finder = nullptr;
    if (system != nullptr) system->finalize();
    system = nullptr;
  }
  mk::gui::GuiManager* gui() const { return screens->getGuiManager(); }
  void step(float seconds = 0.1f) { system->update(seconds); }
  // Until the transitions are over and the active list has taken their menus.
  void settle() {
    step();
    // The limit of 20 steps of 0.1 s allows two seconds for the transitions. One that never ends
    // then makes the following checks fail and does not hang the test.
    for (int i = 0; i < 20 && gui()->getTransitionManager()->isBusy(); ++i) step();
    step();
  }
  static mk::gui::GuiLayer* landscapeLayer(GuiMenu* menu) { return menu->landscapeDefinition->layer; }
  // Searches below the first widget of the landscape layer, so nodes of the portrait layer are not
  // found. Where a name occurs more than once, as "item" does, the first match is returned.
  static GuiNode* nodeNamed(GuiMenu* menu, const char* name) {
    return landscapeLayer(menu)->widgets()[0]->findByName(NmQID(name));
  }

  mk::gui::GuiSystem* system = nullptr;
  GuiNodeFinder* finder = nullptr;
  UiScreenManager* screens = nullptr;
  UiScreen* fade = nullptr;
  // Declared in the fixture because it has to outlive the screens: even their destructors write to
  // it while stop deletes the manager.
  Calls calls;
  // Feature bits for the screens made from now on; 0 asks for no listener at all.
  uint32_t mask = 0;
};

TEST_F(Screens, TheFadeScreenOpensWithTheManagerAndTheSetUpHoldsTheGameSettings) {
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(screens->findScreen("fade"), fade);
  EXPECT_TRUE(fade->isReady());
  EXPECT_TRUE(fade->isShown());
  EXPECT_EQ(gui()->getBehavior(), screens);
  EXPECT_EQ(gui()->getHashLongIds(), 1);
  EXPECT_EQ(gui()->aspectLimits(), (std::array<int32_t, 2>{720, 960}));
  // 13 is the kind that the table gives to "fade", so this also shows that the kind reaches the
  // menu when the screen is opened.
  EXPECT_EQ(fade->menu()->getKind(), 13);
  // A second initialise makes no second manager: it counts one more use of the fade screen.
  mk::gui::GuiManager* first = gui();
  EXPECT_EQ(screens->initialize(dataRoot().c_str(), 1280, 720), fade);
  EXPECT_EQ(gui(), first);
  // One use from the fixture's start and one from the call above. Deleting the manager in stop
  // does not wait for these uses to be given back.
  EXPECT_EQ(screens->useCount("fade"), 2);
  // Without a fader the fades do nothing.
  screens->fadeOut(0.5f, 0, 0, 0);
  EXPECT_FALSE(screens->isFading());
}

TEST_F(Screens, UseCountsKeepAScreenOpenUntilItsLastUserClosesIt) {
  // With false the layout is loaded, the controller is made and one use is counted, but the menu
  // stays closed until somebody calls show.
  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isReady());
  settle();
  EXPECT_FALSE(panel->menu()->isActive()) << "opened without show";
  // A second open with show counts a use and shows nothing.
  EXPECT_EQ(screens->openScreen("panel", true), panel);
  settle();
  EXPECT_FALSE(panel->menu()->isActive());
  EXPECT_EQ(screens->useCount("panel"), 2);
  calls.clear();

  // Takes the count from 2 to 1. The empty call list shows that the screen is told nothing about a
  // close that is not the last.
  screens->closeScreenByName("panel");
  EXPECT_EQ(screens->findScreen("panel"), panel);
  EXPECT_TRUE(calls.empty());
  // Takes the count from 1 to 0 and runs the whole close inside the call, with no step of the
  // system. The order matters: the widgets are released while the screen still exists, and the
  // destructor comes last.
  screens->closeScreenOf(panel);
  EXPECT_EQ(calls, (Calls{"panel hide", "panel closeStart", "panel closed closed=1", "panel release",
                          "panel destroyed"}));
  // The controller has been deleted, so panel now dangles. From here on the test looks the screen
  // up by name and no longer uses the pointer.
  EXPECT_EQ(screens->findScreen("panel"), nullptr);
  EXPECT_EQ(gui()->findMenu(NmQID("panel")), nullptr);
  // An extra close, and closes of what was never open, change nothing.
  calls.clear();
  screens->closeScreenByName("panel");
  screens->closeScreenByName(nullptr);
  screens->closeScreenOf(nullptr);
  EXPECT_TRUE(calls.empty());
  // The count stops at 0. Had the surplus closes taken it below, the next open would not arrive at
  // the 1 checked at the end.
  EXPECT_EQ(screens->useCount("panel"), 0);
  // Opened again: a new controller over the freshly loaded layout.
  UiScreen* again = screens->openScreen("panel", true);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(screens->useCount("panel"), 1);
}

TEST_F(Screens, AMissingLayoutLeavesNothingOpenAndIsLogged) {
  // The log output is a plain function pointer, so the lambda given to it cannot capture. This
  // static pointer is its way to the local list.
  static Calls* lines;
  Calls logged;
  // Set on each run, because the static keeps its old value when the test is repeated in one
  // process and would then point to a list that is gone.
  lines = &logged;
  fw::setLogOutput(+[](int level, const char* text) {
    if (level == fw::kLogError) lines->push_back(text);
  });
  // The fade screen is already open, so the count is compared with its value before the attempt
  // and not with zero.
  const size_t open = screens->openScreenCount();
  EXPECT_EQ(screens->openScreen("missing", true), nullptr);
  // The output is taken back before the list goes out of scope, since a later error would
  // otherwise be written through a pointer to a dead object.
  fw::setLogOutput(nullptr);
  EXPECT_EQ(screens->openScreenCount(), open);
  EXPECT_EQ(screens->findScreen("missing"), nullptr);
  EXPECT_EQ(gui()->findMenu(NmQID("missing")), nullptr);
  // This must be an ASSERT: calling back() on an empty vector is undefined, so the test has to end
  // here if nothing was logged.
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "screen missing: its layout missing.xml could not be loaded");
  screens->closeScreenByName("missing");  // nothing to close
  EXPECT_TRUE(calls.empty()) << "no controller was made";
}

TEST_F(Screens, LongNamesLoadTheirOwnLayouts) {
  // 28 characters: the whole name and ".xml", not the 31 characters a 32-byte buffer would keep
  // ("....xm", whose decoy layout holds the widget "decoy").
  UiScreen* own = screens->openScreen("screen_name_of_28_characters", true);
  ASSERT_NE(own, nullptr);
  // The widget's name tells which layout was really read. The screen's own name would look right
  // even if the decoy had been loaded.
  EXPECT_EQ(landscapeLayer(own->menu())->widgets()[0]->getName()->text, std::string("own"));
  // 40 characters: the GUI hashes the id, and the screen is found by its name all the same.
  UiScreen* forty = screens->openScreen("a_screen_name_that_is_forty_characters_x", true);
  ASSERT_NE(forty, nullptr);
  EXPECT_EQ(screens->findScreen("a_screen_name_that_is_forty_characters_x"), forty);
  // The id of such a long name is whatever makeId returns, so code that compares menu ids has to
  // build them through the GUI manager.
  EXPECT_EQ(forty->menuId(), gui()->makeId("a_screen_name_that_is_forty_characters_x"));
  EXPECT_EQ(landscapeLayer(forty->menu())->widgets()[0]->getName()->text, std::string("forty"));
  settle();
  EXPECT_TRUE(forty->isShown());
  screens->closeScreenByName("a_screen_name_that_is_forty_characters_x");
  EXPECT_EQ(screens->findScreen("a_screen_name_that_is_forty_characters_x"), nullptr);
}

TEST_F(Screens, TheMenuEventsReachTheControllerAndItStepsAtAThirtiethWhileActive) {
  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  auto* recording = static_cast<RecordingScreen*>(panel);
  EXPECT_EQ(calls, (Calls{"panel setup", "panel loaded"}));
  // The screen is loaded but not shown, so even a long step must not reach its update.
  step(0.25f);
  EXPECT_EQ(recording->updates, 0) << "not active";

  calls.clear();
  // An immediate show sends both events before it returns. The list is therefore checked without a
  // step in between.
  panel->show(true, true);
  EXPECT_EQ(calls, (Calls{"panel openStart", "panel opened shown=1"}));
  settle();
  ASSERT_TRUE(panel->isMenuActive());
  // Settling has already run an unknown number of updates, so the steps below are counted from
  // this value.
  const int before = recording->updates;
  step(0.25f);
  step(0.001f);
  // One system step gives one update whatever its length: 0.25 s is not split into several
  // thirtieths, and 0.001 s is not saved up until a thirtieth is full.
  EXPECT_EQ(recording->updates, before + 2);
  EXPECT_FLOAT_EQ(recording->lastStep, 1.0f / 30.0f);

  calls.clear();
  // The resize reaches the screens in the order in which they were opened, the fade screen first.
  // It does not depend on a step of the system.
  screens->resize(800, 600);
  panel->hide(true, true);
  EXPECT_EQ(calls, (Calls{"fade resize 800x600", "panel resize 800x600", "panel hide", "panel closeStart",
                          "panel closed closed=1"}));
  EXPECT_FALSE(panel->isShown());
  settle();
  const int after = recording->updates;
  step(0.25f);
  EXPECT_EQ(recording->updates, after) << "closed menus take no steps";
  EXPECT_EQ(screens->onTransitionRequest(panel->menu(), 1, 2), 0);
}

TEST_F(Screens, ShowAndHideRunTheMenusTransitionsOverHalfASecondUnlessImmediate) {
  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  GuiMenu* menu = panel->menu();
  panel->show(false, true);
  // Half of the half-second transition, so the menu has to be caught between its two end states.
  step(0.25f);
  EXPECT_EQ(menu->state, GuiMenu::Opening);
  settle();
  EXPECT_EQ(menu->state, GuiMenu::Opened);
  panel->hide(false, false);
  step(0.25f);
  EXPECT_EQ(menu->state, GuiMenu::Closing);
  // A close that drops the pending transitions ends it at once.
  panel->closeCancelPending(true);
  // About 0.25 s of the closing transition would still be left. A step of 0.01 s can find the menu
  // closed only because the transition was cut short.
  step(0.01f);
  EXPECT_EQ(menu->state, GuiMenu::Closed);
  EXPECT_TRUE(panel->isClosed());
  // The immediate show is likewise checked after a step far shorter than half a second, and so is
  // the pop that follows.
  panel->show(true, false);
  step(0.01f);
  EXPECT_EQ(menu->state, GuiMenu::Opened);
  panel->popCancelPending(true);
  step(0.01f);
  EXPECT_EQ(menu->state, GuiMenu::Closed);
}

// The lookup compares whole names with their case: "title" gives 2 while "Title" gives 0. Several
// names share kind 12, so a kind cannot be turned back into a name.
TEST_F(Screens, TheKindTableGivesEachKnownScreenItsKind) {
  const struct {
    const char* name;
    int32_t kind;
  } rows[] = {{"screen", 1},        {"title", 2},          {"boot", 3},           {"gallery", 4},
              {"adv_msg_wnd", 5},   {"control", 6},        {"main", 7},           {"backlog", 8},
              {"save", 9},          {"load", 10},          {"option", 11},        {"manual", 12},
              {"go_title", 12},     {"now_saving", 12},    {"query_saving", 12},  {"now_loading", 12},
              {"query_loading", 12}, {"cgviewer", 12},     {"fade", 13},          {"panel", 0},
              {"Title", 0},         {"", 0}};
  for (const auto& row : rows) EXPECT_EQ(UiScreenManager::screenKindOf(NmQID(row.name)), row.kind) << row.name;
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->menu()->getKind(), 0) << "a screen the table does not hold keeps no kind";
}

TEST_F(Screens, TheBackdropScaleFitsAFourToThreePictureInEitherOrientation) {
  // 1280 x 720: the 1920 x 1440 design.
  EXPECT_FLOAT_EQ(screens->computeBackdropScale(), gui()->computeFitScale(1920, 1440));
  // Guards the check above: if both designs gave the same scale on this screen, the first
  // comparison would pass even with the wrong one chosen.
  EXPECT_NE(screens->computeBackdropScale(), gui()->computeFitScale(1440, 1920));
  // Starts the whole fixture again with a tall screen. Pointers taken from the first run are no
  // longer valid after this line.
  stop();
  start(600, 1280);
  // Without a portrait screen the two comparisons below would test the landscape case again, so
  // the test stops here if the orientation is not what it needs.
  ASSERT_EQ(gui()->isLandscape(), 0);
  EXPECT_FLOAT_EQ(screens->computeBackdropScale(), gui()->computeFitScale(1440, 1920));
  EXPECT_NE(screens->computeBackdropScale(), gui()->computeFitScale(1920, 1440));
}

TEST_F(Screens, TheFeatureMaskAttachesTheListenerFacesAtOpenAndDetachesThemAtClose) {
  // The first pass, with mask 0, is the control: a screen that asks for nothing must not appear in
  // any of the places checked. The second pass sets four bits together.
  for (const uint32_t featureMask : {0u, UiScreen::kPrimaryListener | UiScreen::kWidgetObserver |
                                             UiScreen::kTimelineListener | UiScreen::kButtonBehavior}) {
    mask = featureMask;
    UiScreen* panel = screens->openScreen("panel", false);
    ASSERT_NE(panel, nullptr);
    GuiMenu* menu = panel->menu();
    auto* front = landscapeLayer(menu)->frontCollision()->asCollisionNode();
    auto* button = nodeNamed(menu, "ok")->asButtonComponentNode();
    auto* widget = landscapeLayer(menu)->widgets()[0];
    ASSERT_NE(front, nullptr);
    ASSERT_NE(button, nullptr);
    // Compares bare addresses, so one helper serves lists of different interface types. The item
    // passed in must already have been converted to the interface that the list holds.
    auto holds = [](const auto& list, const void* item) {
      for (const auto* entry : list)
        if (static_cast<const void*>(entry) == item) return true;
      return false;
    };
    // The screen inherits several interfaces, and each base part may lie at its own address in the
    // object. Converting to the exact interface first gives the address that the node has stored.
    const auto* asListener = static_cast<const mk::gui::IGuiCollisionListener*>(panel);
    const auto* asButton = static_cast<const mk::gui::IGuiButtonBehavior*>(panel);
    const auto* asObserver = static_cast<const mk::gui::IGuiWidgetObserver*>(panel);
    EXPECT_FALSE(holds(front->listeners(), asListener)) << "nothing before the open start";

    panel->show(true, true);
    const bool on = featureMask != 0;
    EXPECT_EQ(holds(front->listeners(), asListener), on) << featureMask;
    EXPECT_EQ(holds(button->behaviors(), asButton), on) << featureMask;
    // A widget has room for one observer, not a list, so this compares the pointer itself. After
    // the close it must no longer point to the screen.
    EXPECT_EQ(widget->observer() == asObserver, on) << featureMask;

    panel->hide(true, true);
    EXPECT_FALSE(holds(front->listeners(), asListener));
    EXPECT_FALSE(holds(button->behaviors(), asButton));
    EXPECT_NE(widget->observer(), asObserver);
    // Opened and closed again: attached once more, never twice.
    panel->show(true, true);
    // With mask 0 there is nothing to count. Otherwise exactly one entry shows that the close
    // removed the first one and that the second show did not add a further one.
    if (on) {
      EXPECT_EQ(std::count(front->listeners().begin(), front->listeners().end(), asListener), 1);
    }
    // The last use ends here, so the next pass loads the layout afresh. The node pointers above
    // belong to one pass and must be fetched again in the next.
    screens->closeScreenOf(panel);
    settle();
  }
}

TEST_F(Screens, ListsAttachWhenTheMenuIsLoadedAndScrollViewsAtTheOpenStart) {
  mask = UiScreen::kListBehavior | UiScreen::kScrollviewListener | UiScreen::kScrollbarListener;
  UiScreen* screen = screens->openScreen("lists", false);
  ASSERT_NE(screen, nullptr);
  GuiNode* node = nodeNamed(screen->menu(), "list");
  ASSERT_NE(node, nullptr);
  auto* list = node->asListComponentNode();
  ASSERT_NE(list, nullptr);
  std::vector<mk::gui::ScrollviewComponentNode*> views;
  screen->menu()->collect(views, NmQID(), &mk::gui::GuiObject::asScrollviewComponentNode);
  ASSERT_EQ(views.size(), 1u);
  const auto* asList = static_cast<const mk::gui::IGuiListBehavior*>(screen);
  const auto* asView = static_cast<const mk::gui::IScrollviewListener*>(screen);
  // Counts the entries and does not just look for one, so that a listener attached twice would be
  // noticed.
  auto count = [](const auto& list, const void* item) {
    return std::count_if(list.begin(), list.end(), [&](const auto* entry) { return entry == item; });
  };
  EXPECT_EQ(count(list->behaviors(), asList), 1) << "from the load on";
  EXPECT_EQ(count(views[0]->listeners(), asView), 0) << "not before the open start";
  screen->show(true, true);
  EXPECT_EQ(count(views[0]->listeners(), asView), 1);
  // The open start must not add the list behaviour again, because the load has already done so.
  // The count has to stay at 1.
  EXPECT_EQ(count(list->behaviors(), asList), 1);
  screen->hide(true, true);
  EXPECT_EQ(count(list->behaviors(), asList), 0) << "the close detaches the list behaviour as well";
  EXPECT_EQ(count(views[0]->listeners(), asView), 0);
}

// Bits 6 to 8: the value listeners of the slider bars, the gauges and the button sets, each attached
// at the open start by its own bit and detached at the close.
TEST_F(Screens, TheValueListenersFollowTheirBitsOfTheMask) {
  const struct {
    uint32_t mask;
    Calls heard;
  } rows[] = {
      {0, {}},
      {UiScreen::kSliderBarBehavior, {"values slider slider 0.500000"}},
      {UiScreen::kGaugeListener, {"values gauge gauge 0.500000"}},
      {UiScreen::kButtonSetBehavior, {"values set set 0>1"}},
      {UiScreen::kSliderBarBehavior | UiScreen::kGaugeListener | UiScreen::kButtonSetBehavior,
       {"values gauge gauge 0.500000", "values set set 0>1", "values slider slider 0.500000"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mask);
    mask = row.mask;
    UiScreen* screen = screens->openScreen("values", false);
    ASSERT_NE(screen, nullptr);
    // The gauge is not fetched or changed directly. Its expected event carries the slider's new
    // value, 0.5, so in this layout setting the slider moves the gauge as well.
    auto* slider = nodeNamed(screen->menu(), "slider")->asSliderBarComponentNode();
    auto* set = nodeNamed(screen->menu(), "set")->asButtonSetComponentNode();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(set, nullptr);
    // Before the open start nothing listens; open, the faces of the mask hear a change of each.
    const auto changeBoth = [&](float value, int32_t index) {
      calls.clear();
      slider->setValue(value);
      set->select(index);
      Calls heard;
      // Keeps the notes of the three value listeners, tested by their beginning, and drops
      // whatever else the screen may have noted.
      for (const std::string& call : calls)
        if (call.rfind("values slider", 0) == 0 || call.rfind("values gauge", 0) == 0 || call.rfind("values set", 0) == 0)
          heard.push_back(call);
      // The order in which the listeners are called is not part of the test. Sorting gives gauge,
      // set, slider, which is how the row with all three bits is written.
      std::sort(heard.begin(), heard.end());
      return heard;
    };
    EXPECT_EQ(changeBoth(0.25f, 0), Calls{});
    screen->show(true, true);
    // Sets a known start after the show: from 0.0 to 0.5 is a real change of the slider, and from
    // index 0 to 1 gives the expected "0>1". changeBoth clears the notes that these two calls
    // produce.
    slider->setValue(0.0f);
    set->select(0);
    EXPECT_EQ(changeBoth(0.5f, 1), row.heard);
    screen->hide(true, true);
    EXPECT_EQ(changeBoth(0.75f, 0), Calls{}) << "detached at the close";
    screens->closeScreenOf(screen);
    settle();
  }
}

TEST_F(Screens, TheMenuTakesInputOnlyWhileNoLockBitIsSet) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  // The layer's bit says disabled, so a cleared bit means that the menu takes input.
  auto enabled = [&] { return (landscapeLayer(panel->menu())->disableWord & mk::gui::GuiLayer::kDisableMenu) == 0; };
  EXPECT_TRUE(enabled());
  // False as the second argument sets the given bits and true clears them. The steps give 1, then
  // 1 + 4 + 8 = 13; clearing 1 leaves 12, clearing 4 leaves 8, and clearing 8 leaves 0. Input
  // returns with the last one, so independent holders of a lock need different bits.
  panel->setLock(1, false);
  panel->setLock(4 | 8, false);
  EXPECT_EQ(panel->lockMask(), 13u);
  EXPECT_FALSE(enabled());
  panel->setLock(1, true);
  EXPECT_FALSE(enabled());
  panel->setLock(4, true);
  EXPECT_FALSE(enabled());
  panel->setLock(8, true);
  EXPECT_TRUE(enabled());
  EXPECT_EQ(panel->lockMask(), 0u);
}

TEST_F(Screens, CaptionsReplaceWholeTextsOnly) {
  const struct {
    const char* text;
    const char* caption;
  } rows[] = {{"cap_back", "戻る"},       {"cap_decide", "決定"}, {"cap_sort", "並び替え"},
              {"cap_backward", "cap_backward"}, {"cap_bac", "cap_bac"}, {"", ""}};
  // "cap_backward" begins with a known caption and "cap_bac" is the start of one, and both come
  // back unchanged. A text without a caption is returned as it is, not as an empty string.
  for (const auto& row : rows) EXPECT_EQ(fade->captionText(row.text), row.caption) << row.text;

  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  auto text = [&](const char* name) {
    return std::string(nodeNamed(panel->menu(), name)->asTextNode()->getText());
  };
  panel->applyCaptions();
  EXPECT_EQ(text("caption"), "戻る");
  EXPECT_EQ(text("note"), "cap_backward");
  EXPECT_EQ(text("empty"), "");
  // Clearing does not depend on a caption: "note", which applyCaptions left alone, is emptied too.
  panel->clearTexts();
  EXPECT_EQ(text("caption"), "");
  EXPECT_EQ(text("note"), "");
}

TEST_F(Screens, AWidgetBoundTwiceIsListedAndAttachedOnce) {
  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  // The test owns the widget and the screen holds only a pointer to it. The widget must therefore
  // live until the screen has been closed.
  CountingWidget widget;
  panel->bindWidget(&widget, "item");
  // Both layers: the landscape layer's two "item" nodes and the portrait layer's one.
  EXPECT_EQ(widget.nodes().size(), 3u);
  panel->bindWidget(&widget, "item");
  EXPECT_EQ(widget.nodes().size(), 6u) << "a second bind appends its nodes again";
  EXPECT_EQ(panel->widgets().size(), 1u);
  EXPECT_EQ(widget.attached, 1);
  // Called directly, the screen passes on the 0.5 it is given. The fixed thirtieth comes from the
  // manager's step and not from the screen.
  panel->update(0.5f);
  // A widget listed twice would have received the time twice and hold 1.0 here.
  EXPECT_DOUBLE_EQ(widget.updated, 0.5);
  EXPECT_EQ(panel->findNodesByName("item").size(), 3u);
  // The screen's widgets are detached before it is destroyed.
  screens->closeScreenOf(panel);
  EXPECT_EQ(widget.detached, 1);
}

TEST_F(Screens, TheNodeFinderAllocatesNothingOnceWarm) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  settle();
  GuiMenu* menu = panel->menu();
  // One query uses each way of searching: two by name for several nodes, one for a single node,
  // and one below a given node. Its result is a number that can be checked after many rounds.
  auto query = [&] {
    const size_t found = finder->findNodes(menu, "item").size() + finder->findNodes(menu, "tap").size();
    return found + (finder->findNode(menu, "caption") != nullptr ? 1 : 0) +
           (finder->findInTree(nodeNamed(menu, "ok"), "hit") != nullptr ? 1 : 0);
  };
  // Three "item", two "tap", the caption and the hit node make 7. This first run also lets the
  // finder grow its buffers before any allocation is counted.
  EXPECT_EQ(query(), 3u + 2u + 1u + 1u);
  EXPECT_EQ(finder->findNode(menu, "nothing"), nullptr);
  EXPECT_EQ(finder->findNode(nullptr, "item"), nullptr);

  // Static because the hook is given as a lambda without captures. The counter is atomic since the
  // hook can be entered from other threads as well.
  static std::atomic<int64_t> allocations{0};
  static std::thread::id counted;
  // Set before the hook is installed, so that allocations made by other threads during the test
  // are left out of the count.
  counted = std::this_thread::get_id();
  allocations = 0;
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
    // A positive delta is memory taken. Memory given back does not count and cannot cancel an
    // allocation out.
    if (delta > 0 && std::this_thread::get_id() == counted) ++allocations;
  });
  // The count sees this thread's allocations: a control allocation is counted.
  delete new std::vector<int>(4);
  // Reads the control count and resets it in one go, so the hundred queries start from zero.
  const int64_t control = allocations.exchange(0);
  size_t found = 0;
  for (int i = 0; i < 100; ++i) found += query();
  // The result is read and the hook removed before the checks, which may allocate for their own
  // messages.
  const int64_t counted100 = allocations.load();
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_GE(control, 1);
  // 100 rounds of 7 nodes. It shows that the searches did their full work and were not quick
  // merely because they found nothing.
  EXPECT_EQ(found, 700u);
  EXPECT_EQ(counted100, 0);
}

TEST_F(Screens, OnlyMenusTheManagerOpenedGetControllersAndTheQuietEventsDoNothing) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  settle();
  calls.clear();
  GuiMenu* menu = panel->menu();
  // The five calls are made directly on the manager. The unload notice arrives while the screen is
  // still open, and even then the controller hears nothing.
  screens->onMenuUpdateStart(menu);
  screens->onDrawStart(menu);
  screens->onDrawEnd(menu);
  screens->onMenuUnloaded(menu->getId());
  screens->onUnhandledBack();
  EXPECT_TRUE(calls.empty());
  // A menu the GUI loads by itself (here the fixture's 28-character layout under its own name).
  GuiMenu* own = gui()->loadMenu("screen_name_of_28_characters.xml");
  ASSERT_NE(own, nullptr);
  // The menu really opens and closes, so the manager receives its events. It has no controller for
  // this id, and nothing may be noted or created because of them.
  gui()->getTransitionManager()->openMenu(own->getId(), 0, 0.0f);
  settle();
  gui()->getTransitionManager()->closeMenu(own->getId(), 0, 0.0f);
  settle();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(screens->findScreen("screen_name_of_28_characters"), nullptr);
}

// ---- the language passes over a screen's nodes ----

TEST_F(Screens, ImageLabelsFollowTheLanguage) {
  // Each row names a pass, a language code and the four image ids expected afterwards. The suffix
  // after the last underscore is swapped: "title_ja" becomes "title_en". The PC pass does this
  // only for ids with "_pc" before the suffix, and "_ja" with nothing before it stays as it is in
  // both.
  const struct {
    void (*pass)(GuiMenu*, const char*);
    const char* code;
    const char* logo;   // title_ja
    const char* pc;     // help_1_pc_ja
    const char* bare;   // _ja
    const char* frame;  // logo_pc_ja, a nine-grid node
  } rows[] = {
      {&localizeImageLabels, "en", "title_en", "help_1_pc_en", "_ja", "logo_pc_en"},
      {&localizeImageLabels, "ja", "title_ja", "help_1_pc_ja", "_ja", "logo_pc_ja"},
      {&localizePcImageLabels, "en", "title_ja", "help_1_pc_en", "_ja", "logo_pc_en"},
      {&localizePcImageLabels, "zh", "title_ja", "help_1_pc_zh", "_ja", "logo_pc_zh"},
  };
  for (const auto& row : rows) {
    // The panel is opened and closed within each row, so the ids start as "_ja" again. Otherwise a
    // row would work on the names left by the one before.
    UiScreen* panel = screens->openScreen("panel", false);
    ASSERT_NE(panel, nullptr);
    GuiMenu* menu = panel->menu();
    row.pass(menu, row.code);
    const std::string pass = row.pass == &localizeImageLabels ? "images " : "PC images ";
    EXPECT_STREQ(nodeNamed(menu, "logo")->asImageNode()->getImageAssetId().text, row.logo) << pass << row.code;
    EXPECT_STREQ(nodeNamed(menu, "pc")->asImageNode()->getImageAssetId().text, row.pc) << pass << row.code;
    EXPECT_STREQ(nodeNamed(menu, "bare")->asImageNode()->getImageAssetId().text, row.bare) << pass << row.code;
    // The frame is a nine-grid node, so both passes have to visit this type as well as the plain
    // image nodes.
    EXPECT_STREQ(nodeNamed(menu, "frame")->asNineGridNode()->getImageAssetId().text, row.frame) << pass << row.code;
    screens->closeScreenOf(panel);
  }
  localizeImageLabels(nullptr, "en");  // no menu: nothing
}

TEST_F(Screens, CaptionsComeFromTheUiStringTable) {
  // A temporary data folder, made before the engine instance that is started on it. It has to stay
  // alive for as long as the engine.
  testing::TempDataRoot data;
  testing::EngineInstance engine{data};
  std::filesystem::create_directories(data.root / "data" / "zpk");
  // Puts the string table below data/zpk in the temporary folder, where load has to find it. This
  // must come before the load.
  std::filesystem::copy_file(std::filesystem::path(GAME_APP_FIXTURE_DIR) / "captions" / "uistring.zpk",
                             data.root / "data" / "zpk" / "uistring.zpk");
  UiStringTable table;
  ASSERT_TRUE(table.load());
  UiScreen* panel = screens->openScreen("panel", false);
  ASSERT_NE(panel, nullptr);
  GuiMenu* menu = panel->menu();
  auto text = [&](const char* name) { return std::string(nodeNamed(menu, name)->asTextNode()->getText()); };
  // The PC pass: only the caption id ending in "_pc".
  localizePcCaptions(menu);
  // The caption node still shows its raw text, since its id does not end in "_pc". The note has
  // changed although its shown text is "cap_backward", so the ending is not looked for in the
  // text.
  EXPECT_EQ(text("caption"), "cap_back");
  EXPECT_EQ(text("note"), "マウスで操作");
  // Every caption id the table holds; one it lacks leaves its node alone.
  localizeCaptions(menu);
  // The result differs from the caption that applyCaptions gives for "cap_back", which shows that
  // this text was taken from the loaded table.
  EXPECT_EQ(text("caption"), "はじめる");
  EXPECT_EQ(text("empty"), "");
}

// ---- widget controllers ----

// A part that notes the operations it receives, as "<tag> <operation>".
class RecordingPart : public UiPartHandle {
public:
  RecordingPart(Calls* calls, std::string tag) : calls_(calls), tag_(std::move(tag)) {}
  // Notes the total after the bind, not the number just added. Binding the same two nodes twice
  // gives "bound 2" and then "bound 4".
  void onBound() override { note("bound " + std::to_string(nodes().size())); }
  void onNodeAdded(GuiNode*) override { note("added"); }
  void update(double) override { note("update"); }
  void onTouchBegan(int32_t, int32_t, int32_t, uint8_t*) override { note("began"); }
  void onTouchMoved(int32_t, int32_t, int32_t) override { note("moved"); }
  void onTouchEnded(int32_t, int32_t, int32_t, uint8_t*) override { note("ended"); }
  void onTouchCancelled(int32_t, int32_t, int32_t, uint8_t*) override { note("cancelled"); }
  void onKeyDown(int32_t key) override { note("down " + std::to_string(key)); }
  void onKeyUp(int32_t key) override { note("up " + std::to_string(key)); }
  void onMouseMove(int32_t, int32_t, int32_t, int32_t) override { note("mouse"); }
  void onShown() override { note("shown"); }
  void onHidden() override { note("hidden"); }

private:
  void note(const std::string& what) { calls_->push_back(tag_ + " " + what); }
  Calls* calls_;
  std::string tag_;
};

TEST_F(Screens, ControllersBindByNameAndTheirPartsBelowTheirNodes) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  GuiMenu* menu = panel->menu();
  calls.clear();
  UiController items;
  items.bindInMenu(menu, "item");
  EXPECT_EQ(items.name(), NmQID("item"));
  ASSERT_EQ(items.nodes().size(), 3u) << "portrait layer first: its item, then the landscape layer's two";
  EXPECT_EQ(items.nodes()[1], nodeNamed(menu, "item"));

  // A part is bound among its parent's nodes only: the two landscape items hold a "tap" each.
  RecordingPart tap(&calls, "tap");
  items.addPart(&tap, "tap");
  items.addPart(&tap, "tap");
  EXPECT_EQ(items.children().size(), 1u);
  EXPECT_EQ(tap.nodes().size(), 4u) << "a part added twice is bound twice";
  EXPECT_EQ(calls, (Calls{"tap bound 2", "tap bound 4"}));
  calls.clear();

  // A bind that finds nothing keeps the nodes and still tells the handle.
  RecordingPart none(&calls, "none");
  none.bindInMenu(menu, "nothing");
  // The "ok" button exists in the menu but not below an "item" node, so a search limited to those
  // nodes finds nothing.
  none.bindInNodes(items.nodes(), "ok");
  EXPECT_TRUE(none.nodes().empty());
  none.addNode(nodeNamed(menu, "ok"));
  // Adding the same node again makes a second entry. The size is then 2, while findNodeIndex
  // returns 0, the first of the two.
  none.addNode(nodeNamed(menu, "ok"));
  EXPECT_EQ(calls, (Calls{"none bound 0", "none bound 0", "none added", "none added"}));
  EXPECT_EQ(none.nodes().size(), 2u);
  EXPECT_EQ(none.nodeAt(1), nodeNamed(menu, "ok"));
  // An index past the end gives null, and a node that is not bound gives the index -1, so callers
  // have to check both results.
  EXPECT_EQ(none.nodeAt(2), nullptr);
  EXPECT_EQ(none.findNodeIndex(nodeNamed(menu, "ok")), 0);
  EXPECT_EQ(none.findNodeIndex(nodeNamed(menu, "caption")), -1);
  RecordingPart listed(&calls, "listed");
  listed.bindToNodes({nodeNamed(menu, "caption"), nodeNamed(menu, "note")});
  EXPECT_EQ(listed.nodes().size(), 2u);

  // Node helpers reach every bound node; only the transition forms move the shown bit.
  calls.clear();
  // hide makes the nodes invisible but leaves the handle's own shown state true. Delivery of keys
  // depends on that state, so a handle hidden in this way can still receive them.
  items.hide();
  EXPECT_FALSE(items.nodes()[1]->isVisible());
  EXPECT_TRUE(items.isShown());
  items.show();
  EXPECT_TRUE(items.nodes()[2]->isVisible());
  items.setAlpha(0.25f);
  items.setColor(0.5f, 0.25f, 1.0f);
  float r = 0, g = 0, b = 0;
  items.nodes()[2]->getMulColor(r, g, b);
  EXPECT_EQ(items.nodes()[2]->getAlpha(), 0.25f);
  EXPECT_EQ((std::array<float, 3>{r, g, b}), (std::array<float, 3>{0.5f, 0.25f, 1.0f}));
  items.setEnabled(false);
  EXPECT_FALSE(items.isEnabled());
  EXPECT_FALSE(items.nodes()[0]->isEnabled());
  items.setEnabled(true);
  EXPECT_TRUE(items.nodes()[0]->isEnabled());
  // The transition form does clear the shown state, and it calls onHidden. The plain hide and show
  // above left no note in the list.
  tap.hideWith(NmQID("out"));
  EXPECT_FALSE(tap.isShown());
  tap.showWith(NmQID("in"));
  EXPECT_TRUE(tap.isShown());
  EXPECT_EQ(calls, (Calls{"tap hidden", "tap shown"}));
}

TEST_F(Screens, ImageAndCollisionHelpersReachEveryBoundNode) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  GuiMenu* menu = panel->menu();
  UiPartHandle logo;
  logo.bindInMenu(menu, "logo");
  mk::gui::ImageNode* image = nodeNamed(menu, "logo")->asImageNode();
  ASSERT_NE(image, nullptr);
  // Copies the rectangle, because a later image call may change or remove it. An image without one
  // gives four zeros, which matches none of the expected values.
  auto rect = [&] { return image->sourceRect() != nullptr ? *image->sourceRect() : std::array<float, 4>{}; };
  logo.setImage(77, 64, 32);
  EXPECT_EQ(image->textureHandle(), 77);
  EXPECT_EQ(rect(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
  // The region is given in pixels of a 100 x 50 picture: left 10, top 5, width 20, height 10. The
  // stored corners are fractions: 10/100 = 0.1, 5/50 = 0.1, (10 + 20)/100 = 0.3 and (5 + 10)/50 =
  // 0.3.
  logo.setImageRegion(78, 100, 50, 10, 5, 20, 10);
  EXPECT_EQ(image->textureHandle(), 78);
  EXPECT_EQ(rect(), (std::array<float, 4>{0.1f, 0.1f, 0.3f, 0.3f}));
  logo.setImageFlag(true);
  EXPECT_NE(image->imageFlags() & mk::gui::ImageNode::kReserved, 0);
  logo.clearImage();
  EXPECT_EQ(image->textureHandle(), -1);
  // Like hide, setShown changes the nodes and not the handle, as the isShown check two lines below
  // confirms.
  logo.setShown(false);
  EXPECT_FALSE(image->isVisible());
  EXPECT_TRUE(logo.isShown());

  UiPartHandle taps;
  taps.bindInMenu(menu, "tap");
  taps.setListenerFlag(true);
  for (GuiNode* node : taps.nodes()) EXPECT_TRUE(node->asCollisionNode()->isSeeThrough());
}

TEST_F(Screens, KeysAndTouchMovesReachOnlyShownHandles) {
  // The same events go through both kinds of parent, a controller and a container, and the same
  // delivery is expected. They differ in how children are added, which is why the setup branches.
  for (const bool container : {false, true}) {
    calls.clear();
    UiController panelParent;
    UiContainerController widgetParent;
    UiController& parent = container ? widgetParent : panelParent;
    RecordingPart shown(&calls, "a");
    RecordingPart hidden(&calls, "b");
    if (container) {
      widgetParent.addChild(&shown);
      widgetParent.addChild(&hidden);
      // Adding a child again is ignored, and removing one that was never added does nothing. The
      // container still holds two.
      widgetParent.addChild(&shown);
      RecordingPart stranger(&calls, "c");
      widgetParent.removeChild(&stranger);
      EXPECT_EQ(widgetParent.children().size(), 2u);
    } else {
      parent.addPart(&shown, "a");
      parent.addPart(&hidden, "b");
      panelParent.addChild(&shown);  // empty here: only addPart lists children
      EXPECT_EQ(parent.children().size(), 2u);
    }
    // Hiding with a transition clears the shown state of "b". Its "b hidden" note is removed by
    // the clear that follows.
    hidden.hideWith(NmQID("out_start"));
    calls.clear();
    uint8_t handled = 0;
    parent.deliverTouchBegan(1, 2, 1, &handled);
    parent.deliverTouchMoved(1, 2, 1);
    parent.deliverTouchEnded(1, 2, 1, &handled);
    parent.deliverTouchCancelled(1, 2, 1, &handled);
    parent.deliverKeyDown(257);
    parent.deliverKeyUp(256);
    parent.deliverMouseMove(1, 2, 0, 0);
    parent.update(0.5);
    // Began, ended, cancelled, mouse moves and updates reach the hidden "b" as well. Only touch
    // moves and the two key events are held back by the shown state, so a part must not take a
    // touch event as proof that it is shown.
    EXPECT_EQ(calls, (Calls{"a began", "b began", "a moved", "a ended", "b ended", "a cancelled", "b cancelled",
                            "a down 257", "a up 256", "a mouse", "b mouse", "a update", "b update"}))
        << (container ? "container" : "controller");
    // Hidden without a transition: the shown bit stays, and keys still arrive.
    calls.clear();
    shown.hideWith(NmQID());
    parent.deliverKeyUp(32);
    EXPECT_EQ(calls, (Calls{"a hidden", "a up 32"}));
    // A hidden parent passes nothing of these on at all.
    calls.clear();
    // The parent's own shown state is tested before its children are looked at: "a" still has its
    // shown state and yet gets no key.
    parent.hideWith(NmQID("out_start"));
    parent.deliverKeyDown(65);
    EXPECT_TRUE(calls.empty());
    if (container) {
      widgetParent.removeChild(&hidden);
      EXPECT_EQ(widgetParent.children().size(), 1u);
    }
  }
}

// Records the adaptor operations, as "<operation> <index> [<arguments>]".
class RecordingEvents : public UiEventController {
public:
  explicit RecordingEvents(Calls* calls) : calls_(calls) {}
  void onNodeClicked(uint8_t i, int32_t x, int32_t y) override { note("clicked", i, x, y); }
  void onNodePressed(uint8_t i, int32_t x, int32_t y) override { note("pressed", i, x, y); }
  void onNodeMoved(uint8_t i, int32_t x, int32_t y) override { note("moved", i, x, y); }
  void onNodeMovedOut(uint8_t i, int32_t x, int32_t y) override { note("movedOut", i, x, y); }
  void onNodeHoverBegan(uint8_t i, int32_t x, int32_t y) override { note("hoverBegan", i, x, y); }
  void onNodeHoverEnded(uint8_t i, int32_t x, int32_t y) override { note("hoverEnded", i, x, y); }
  void onNodeFlicked(uint8_t i, int32_t direction) override { note("flicked", i, direction); }
  void onNodeCancelled(uint8_t i) override { note("cancelled", i); }
  void onNodeFinished(uint8_t i) override { note("finished", i); }

private:
  // Takes any number of values after the index and appends each with a space before it. One helper
  // so covers the operations with a position, with a direction and with neither.
  template <typename... Values>
  void note(const char* what, uint8_t index, Values... values) {
    // std::to_string promotes the uint8_t to an integer, so index 1 is written as "1" and not as a
    // control character.
    std::string line = std::string(what) + " " + std::to_string(index);
    ((line += " " + std::to_string(values)), ...);
    calls_->push_back(line);
  }
  Calls* calls_;
};

// Notes the index and, where the operation carries one, the button's id. The over and out
// operations have no id and pass null, which leaves a note such as "over 0".
class RecordingButtons : public UiButtonController {
public:
  explicit RecordingButtons(Calls* calls) : calls_(calls) {}
  void onClicked(uint8_t i, const NmQID* id, int32_t, int32_t) override { note("clicked", i, id); }
  void onPressed(uint8_t i, const NmQID* id, int32_t, int32_t) override { note("pressed", i, id); }
  void onPointerOver(uint8_t i, int32_t, int32_t) override { note("over", i, nullptr); }
  void onPointerOut(uint8_t i, int32_t, int32_t) override { note("out", i, nullptr); }

private:
  void note(const char* what, uint8_t index, const NmQID* id) {
    calls_->push_back(std::string(what) + " " + std::to_string(index) + (id != nullptr ? std::string(" ") + id->text : ""));
  }
  Calls* calls_;
};

TEST_F(Screens, TheEventAdaptorTurnsItsCollisionsEventsIntoOperationsWithTheNodesIndex) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  GuiMenu* menu = panel->menu();
  calls.clear();
  // Created with new so that the test can delete it before the panel is closed and look at the
  // node afterwards.
  auto* events = new RecordingEvents(&calls);
  events->bindInMenu(menu, "tap");
  ASSERT_EQ(events->nodes().size(), 2u);
  mk::gui::CollisionNode* second = events->nodes()[1]->asCollisionNode();
  ASSERT_NE(second, nullptr);
  // Binding has registered exactly one listener on the collision, so the entry fetched next must
  // be the one that belongs to the adaptor.
  ASSERT_EQ(second->listeners().size(), 1u);
  // The events are sent through the listener that the node really holds, as the GUI would do it.
  // The collision passed along decides the index: the second bound node gives 1.
  mk::gui::IGuiCollisionListener* registered = second->listeners()[0];
  // The collision's callbacks in its own order; the second, fourth, eighth and twelfth have no operation.
  registered->onPress(second, 1, 2);
  registered->onRelease(second, 1, 2);
  registered->onClick(second, 3, 4);
  registered->onLongPress(second, 1, 2);
  registered->onMoveInside(second, 5, 6);
  registered->onLeave(second, 7, 8);
  registered->onHoverEnter(second, 9, 10);
  registered->onHoverMove(second, 1, 2);
  registered->onHoverLeave(second, 11, 12);
  registered->onCancel(second);
  registered->onFlick(second, 3);
  registered->onFlickAngle(second, 45.0f);
  registered->onTouchEnd(second);
  EXPECT_EQ(calls, (Calls{"pressed 1 1 2", "clicked 1 3 4", "moved 1 5 6", "movedOut 1 7 8", "hoverBegan 1 9 10",
                          "hoverEnded 1 11 12", "cancelled 1", "flicked 1 3", "finished 1"}));
  // A collision that is not bound here calls nothing.
  calls.clear();
  // The "hit" collision was not bound to this adaptor. Without an index for it the event has to be
  // dropped, and must not be reported under that of another node.
  mk::gui::CollisionNode* hit = nodeNamed(menu, "hit")->asCollisionNode();
  registered->onClick(hit, 1, 1);
  EXPECT_TRUE(calls.empty());
  delete events;
  EXPECT_TRUE(second->listeners().empty()) << "the adaptor leaves its nodes when it goes";
}

TEST_F(Screens, TheButtonAdaptorHearsARealClickWithTheButtonsId) {
  UiScreen* panel = screens->openScreen("panel", true);
  ASSERT_NE(panel, nullptr);
  settle();
  GuiMenu* menu = panel->menu();
  mk::gui::ButtonComponentNode* button = nodeNamed(menu, "ok")->asButtonComponentNode();
  ASSERT_NE(button, nullptr);
  calls.clear();
  {
    // The inner block ends the adaptor's life before the last check, while the button still
    // exists.
    RecordingButtons buttons(&calls);
    buttons.bindInMenu(menu, "ok");
    ASSERT_EQ(buttons.nodes().size(), 1u);
    EXPECT_EQ(button->behaviors().size(), 1u);
    system->setMouseMode(1);
    system->setCollisionMode(1);
    const mk::gui::GuiInputEvent press{150, 150, 0, mk::gui::kGuiTouchBegan};
    const mk::gui::GuiInputEvent release{150, 150, 0, mk::gui::kGuiTouchEnded};
    system->setTouchCount(1);
    // Press and release are given in two separate steps at the same point. The button sees a press
    // in the first step and its end in the second, which together make the click.
    system->setTouch(&press, 1);
    step(0.1f);
    system->setTouch(&release, 1);
    step(1.0f);
    EXPECT_EQ(calls, (Calls{"pressed 0 ok", "clicked 0 ok"}));
    // Over and out map by the interface's order; another button's events call nothing.
    calls.clear();
    mk::gui::IGuiButtonBehavior* behavior = button->behaviors()[0];
    behavior->onButtonOver(button, 1, 1);
    behavior->onButtonOut(button, 1, 1);
    // A long press and a button-up have no operation in this adaptor. The click below comes from
    // the caption, which is not bound here, and is dropped in the same way.
    behavior->onButtonLongPressed(button, nullptr, 1, 1);
    behavior->onButtonUp(button, 1, 1);
    behavior->onButtonClicked(nodeNamed(menu, "caption"), nullptr, 1, 1);
    EXPECT_EQ(calls, (Calls{"over 0", "out 0"}));
  }
  EXPECT_TRUE(button->behaviors().empty()) << "the adaptor leaves its buttons when it goes";
}

}  // namespace
}  // namespace brisk::game
