#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/core/guibuiltinids.h"
#include "gui/core/guiclock_testing.h"
#include "gui/core/guicursor.h"
#include "gui/core/guidebugtext.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/core/guisystem_testing.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::NmRefCounted;

// The callbacks share one list, so a comparison with it checks their order across kinds as well as
// their number. Tests clear the list just before the step they are about.
class RecordingBehavior final : public IGuiBehavior {
public:
  void onLoadedMenu(GuiMenu* menu) override { calls.push_back(std::string("loaded ") + menu->getId().text); }
  void onMenuSetup(GuiMenu* menu) override { calls.push_back(std::string("setup ") + menu->getId().text); }
  void onMenuUnloaded(const NmQID& id) override { calls.push_back(std::string("unloaded ") + id.text); }
  void onMenuUpdateStart(GuiMenu* menu) override { calls.push_back(std::string("update ") + menu->getId().text); }
  void onUnhandledBack() override { calls.push_back("back"); }
  std::vector<std::string> calls;
};

// Keeps a list instead of the last size, so a test can tell a cursor that was told nothing from
// one told the same size twice.
class SizeCursor final : public GuiCursor {
public:
  void onScreenSize(int32_t width, int32_t height) override {
    sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
  }
  std::vector<std::string> sizes;
};

// Lines at level 100 and above are kept while the test runs.
class LogAll {
public:
  // The old threshold is saved in the initializer list, before the body lowers it to 0. Tests make
  // a new LogAll for each row or step and then expect counts for that step alone.
  LogAll() : threshold_(nutmeg::NmLogLevelThreshold) {
    nutmeg::testing::captureLog();
    nutmeg::NmLogLevelThreshold = 0;
  }
  ~LogAll() { nutmeg::NmLogLevelThreshold = threshold_; }

private:
  int32_t threshold_;
};

// The destructor body finalizes the system before the members are destroyed, so the references in
// held are still there while the manager shuts down.
class GuiManagerTest : public ::testing::Test {
protected:
  GuiManagerTest() {
    system = new GuiSystem;
    system->initialize();
    manager = system->createManager();
  }
  ~GuiManagerTest() override { system->finalize(); }

  // A menu of this manager that the test holds.
  GuiMenu* makeMenu(const std::string& name, uint16_t priority = 0) {
    // This bypasses the loading calls: the menu gets its manager by hand and does not enter
    // manager->menus(). The reference in held keeps the returned raw pointer valid until the
    // fixture goes, and the position in held follows the order of the calls.
    GuiMenu* menu = new GuiMenu(NmQID(name.c_str()));
    menu->manager = manager;
    menu->setPriority(priority);
    held.emplace_back(menu);
    return menu;
  }
  // Names come out in the order of the active list, so comparisons check the sorting too.
  std::vector<std::string> activeNames() const {
    std::vector<std::string> names;
    for (GuiMenu* menu : manager->activeMenus()) names.emplace_back(menu->getId().text);
    return names;
  }

  GuiSystem* system;
  GuiManager* manager;
  std::vector<NmRefCounted<GuiMenu>> held;
};

// The manager comes straight from createManager here; its own initialize has not run, so these are
// the values an application sees before it configures anything.
TEST_F(GuiManagerTest, OptionDefaults) {
  const struct {
    const char* name;
    int value, expected;
  } rows[] = {
      {"screenChangePending", manager->isScreenChangePending(), 0},
      {"keyPadInput", manager->isKeyPadInputEnabled(), 1},
      {"layerPathLoading", manager->getLayerPathLoading(), 0},
      {"userFlagA", manager->getUserFlagA(), 0},
      {"userFlagD", manager->getUserFlagD(), 1},
      {"instantOrientationSwitch", manager->getInstantOrientationSwitch(), 1},
      {"ownFontMode", manager->getOwnFontMode(), 0},
      {"hashLongIds", manager->getHashLongIds(), 0},
      {"userFlagC", manager->getUserFlagC(), 0},
      {"debugTextEnabled", manager->isDebugTextEnabled(), 0},
      {"active", manager->isActive(), 1},
      {"textureLowMode", manager->getTextureLowMode(), 0},
      {"clickOrderOption", manager->getClickOrderOption(), 0},
      {"textOption", manager->getTextOption(), 0},
      {"keepProjectionAspect", manager->getKeepProjectionAspect(), 0},
      {"pointerTarget", manager->isPointerTarget(), 1},
      {"letterboxCheck", manager->getLetterboxCheck(), 0},
      {"backConsumed", manager->isBackConsumed(), 0},
      {"scrollOption", manager->getScrollOption(), 0},
      {"renderTargetPass", manager->isRenderTargetPass(), 0},
      {"multiTouchAllowed", manager->isMultiTouchAllowed(), 0},
      {"cursorEnabled", manager->isCursorEnabled(), 0},
      {"cancelOnMultiTouch", manager->getCancelOnMultiTouch(), 0},
      {"landscape", manager->isLandscape(), 1},
      {"appliedLandscape", manager->appliedLandscape(), 1},
      {"orientationLock", manager->orientationLock(), 0},
      {"language", manager->getLanguage(), 0},
      {"focusEnabled", manager->isFocusEnabled(), 1},
  };
  for (const auto& row : rows) EXPECT_EQ(row.value, row.expected) << row.name;
  EXPECT_EQ(manager->aspectPair(), (std::array<float, 2>{16.0f, 9.0f}));
  EXPECT_EQ(manager->aspectLimits(), (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(manager->viewProjection(), kGuiIdentity);
  EXPECT_EQ(manager->projection(), kGuiIdentity);
  EXPECT_FLOAT_EQ(manager->getBuiltinIds()->transitionTime, 0.2f);
  EXPECT_FLOAT_EQ(manager->getBuiltinIds()->dragThreshold, 20.0f);
  EXPECT_FLOAT_EQ(manager->getBuiltinIds()->longPressTime, 2.0f);
  const GuiColor color = manager->getDebugTextColor();
  EXPECT_EQ((std::array<float, 4>{color.r, color.g, color.b, color.a}), (std::array<float, 4>{1, 1, 1, 1}));
  // Starting from 0 shows that the call really writes both outputs, since the expected value is
  // -4.
  float x = 0, y = 0;
  manager->getTextOffset(&x, &y);
  EXPECT_EQ(x, -4.0f);
  EXPECT_EQ(y, -4.0f);
  EXPECT_TRUE(manager->menus().empty());
  EXPECT_TRUE(manager->layers().empty());
  EXPECT_EQ(manager->getUsedMemoryMB(), 0);
  // An ASSERT, because the lines after it index the table and must not run on an empty one.
  ASSERT_EQ(manager->ownFonts().size(), 3u);
  EXPECT_EQ(manager->ownFonts()[0].label, "Common");
  EXPECT_EQ(manager->ownFonts()[0].file, "ipagp.ttf");
}

// An id's text keeps 15 characters. The long name has 21, so without hashing it becomes
// "a_menu_name_of_", and two long names with the same first 15 characters would share that text.
TEST_F(GuiManagerTest, MakeIdHashesLongNamesOnlyWhenAsked) {
  const std::string longName = "a_menu_name_of_twenty";
  EXPECT_EQ(manager->makeId("top"), NmQID("top"));
  EXPECT_EQ(manager->makeLayerId("top.gutb"), NmQID("top"));
  EXPECT_EQ(manager->makeLayerId("top.xml"), NmQID("top"));
  EXPECT_EQ(manager->makeLayerId("top.gut.bak"), NmQID("top.gut.bak"));  // only a final extension is cut
  EXPECT_EQ(manager->makeLayerId("top.gutbx"), NmQID("top.gutbx"));
  EXPECT_EQ(std::string(manager->makeId(longName.c_str()).text), longName.substr(0, 15));
  manager->setHashLongIds(1);
  EXPECT_EQ(manager->makeId(longName.c_str()), NmQID::fromHash(longName.c_str()));
  // The extension is cut before the hash is taken, so the layer file and the bare name give the
  // same id.
  EXPECT_EQ(manager->makeLayerId((longName + ".gut").c_str()), NmQID::fromHash(longName.c_str()));
  // Exactly 15 characters still fit, so this name is kept as text even with hashing on.
  EXPECT_EQ(manager->makeId("fifteen_chars_x"), NmQID("fifteen_chars_x"));
}

// The screen change: sizes at once, the layout and the cursor's size in the next update that finds
// no transition running.
TEST_F(GuiManagerTest, ScreenChangeAppliesInTheNextUpdate) {
  auto cursor = std::make_shared<SizeCursor>();
  manager->setCursor(1, cursor);
  // The size given to initialize counts as the starting state and leaves no change pending; the
  // rows below then test setScreenRect alone.
  manager->initialize("", 1280, 720);
  EXPECT_EQ(manager->isScreenChangePending(), 0);

  // Landscape needs a width strictly greater than the height: 600x600 and 0x0 both give 0. The
  // landscape size has the longer side first and the portrait size the shorter, whichever way the
  // screen is turned, so 720x1280 gives {1280, 720} and {720, 1280}.
  const struct {
    int32_t width, height, originX, originY;
    int32_t landscape;
    std::array<int32_t, 2> landscapeSize, portraitSize;
  } rows[] = {
      {720, 1280, 0, 0, 0, {1280, 720}, {720, 1280}},
      {1920, 1080, 16, 8, 1, {1920, 1080}, {1080, 1920}},
      {600, 600, 0, 0, 0, {600, 600}, {600, 600}},
      {0, 0, 0, 0, 0, {0, 0}, {0, 0}},
  };
  // Carries the size from one row to the next, as previousSize must show the screen before the
  // change until an update has applied it.
  std::array<int32_t, 2> before = manager->screenSize();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    cursor->sizes.clear();
    manager->setScreenRect(row.width, row.height, row.originX, row.originY);
    EXPECT_EQ(manager->isLandscape(), row.landscape);
    EXPECT_EQ(manager->landscapeSize(), row.landscapeSize);
    EXPECT_EQ(manager->portraitSize(), row.portraitSize);
    EXPECT_EQ(manager->previousSize(), before);
    EXPECT_EQ(manager->screenSize(), (std::array<int32_t, 2>{row.width, row.height}));
    EXPECT_EQ(manager->origin(), (std::array<int32_t, 2>{row.originX, row.originY}));
    // The touch manager holds the negated origin: a screen placed at (16, 8) gives offsets of -16
    // and -8.
    EXPECT_EQ(manager->getTouchManager()->getOffsetX(), -row.originX);
    EXPECT_EQ(manager->getTouchManager()->getOffsetY(), -row.originY);
    // The debug text area ends at nine tenths of the screen, so 1920x1080 gives 1728 and 972. It
    // follows at once, without waiting for the update.
    EXPECT_FLOAT_EQ(manager->getDebugText()->areaRight, 0.9f * float(row.width));
    EXPECT_FLOAT_EQ(manager->getDebugText()->areaBottom, 0.9f * float(row.height));
    EXPECT_EQ(manager->isScreenChangePending(), 1);
    // The cursor must not hear of the size before the update, while isLandscape and the sizes
    // above have already changed.
    EXPECT_TRUE(cursor->sizes.empty());
    manager->update(0.0);
    EXPECT_EQ(manager->isScreenChangePending(), 0);
    // isLandscape changes with setScreenRect, but appliedLandscape follows in the update that
    // applies the layout. Between the two calls they can differ.
    EXPECT_EQ(manager->appliedLandscape(), row.landscape);
    EXPECT_EQ(manager->previousSize(), manager->screenSize());
    EXPECT_EQ(cursor->sizes, (std::vector<std::string>{std::to_string(row.width) + "x" + std::to_string(row.height)}));
    before = manager->screenSize();
  }
  // Without the cursor flag the cursor hears nothing.
  manager->setCursor(0, cursor);
  cursor->sizes.clear();
  manager->setScreenRect(800, 600, 0, 0);
  manager->update(0.0);
  EXPECT_TRUE(cursor->sizes.empty());
}

// Back requests: a key-up of 256 (unless the pad releases its back bit in the same frame) or a
// pad-press of the back bit, only with key and pad input on. With no back button to press, the
// behaviour hears it.
TEST_F(GuiManagerTest, BackRequestWithoutBackButtonReachesTheBehaviour) {
  RecordingBehavior behavior;
  manager->setBehavior(&behavior);
  const struct {
    const char* name;
    int32_t keyUp;
    uint32_t padPress, padRelease;
    uint8_t keyPad;
    bool heard;
  } rows[] = {
      {"key up 256", 256, 0, 0, 1, true},
      {"pad back press", -1, 0x40, 0, 1, true},
      {"key up with pad back release", 256, 0, 0x40, 1, false},
      {"pad back press and release", -1, 0x40, 0x40, 1, true},
      {"other key", 257, 0, 0, 1, false},
      {"other pad bit", -1, 0x20, 0, 1, false},
      {"key and pad input off", 256, 0x40, 0, 0, false},
  };
  // A key of -1 means that no key was released. The third and fourth rows differ on purpose: a
  // release of the back bit cancels a key-up of 256 but not a pad press of the same bit in the
  // same frame.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    behavior.calls.clear();
    manager->setKeyPadInputEnabled(row.keyPad);
    // The inputs are set on the system for every row, because an update uses them up and nothing
    // may carry over from the row before.
    system->setKeyUp(row.keyUp);
    system->setPadPress(row.padPress);
    system->setPadRelease(row.padRelease);
    system->update(1.0 / 60);
    EXPECT_EQ(behavior.calls, row.heard ? std::vector<std::string>{"back"} : std::vector<std::string>{});
    // The flag reads 0 after the update in every row, including those where the behaviour was
    // called.
    EXPECT_EQ(manager->isBackConsumed(), 0);
    // The update used the frame's values up.
    EXPECT_EQ(manager->getTouchManager()->getKeyUp(), -1);
    EXPECT_EQ(manager->getTouchManager()->getPadPress(), 0u);
  }
  // Without a behaviour nothing is called.
  manager->setKeyPadInputEnabled(1);
  // Input is switched on again first, so that the missing behaviour is the one reason why nothing
  // is recorded.
  manager->setBehavior(nullptr);
  behavior.calls.clear();
  system->setKeyUp(256);
  system->update(1.0 / 60);
  EXPECT_TRUE(behavior.calls.empty());
}

TEST_F(GuiManagerTest, FrameValuesAreClearedByTheUpdate) {
  // The values are set on the system and read from the manager's touch manager, which shows that
  // they are passed on at once. Idle values differ by kind: key and character codes go back to -1,
  // pad masks and the wheel to 0.
  GuiTouchManager* touch = manager->getTouchManager();
  system->setMouseWheel(2.5f);
  system->setKeyDown(65);
  system->setCharInput(97);
  system->setPadHold(1);
  system->setPadRepeat(2);
  EXPECT_FLOAT_EQ(touch->getMouseWheel(), 2.5f);
  EXPECT_EQ(touch->getKeyDown(), 65);
  EXPECT_EQ(touch->getCharInput(), 97);
  system->update(0.0);
  EXPECT_EQ(touch->getMouseWheel(), 0.0f);
  EXPECT_EQ(touch->getKeyDown(), -1);
  EXPECT_EQ(touch->getCharInput(), -1);
  EXPECT_EQ(touch->getPadHold(), 0u);
  EXPECT_EQ(touch->getPadRepeat(), 0u);
}

// Loading a layer reports a load that took longer than 30 ms.
TEST_F(GuiManagerTest, SlowLayerLoadIsLogged) {
  // Static, because the clock source is a plain function pointer: a lambda converts to one only if
  // it captures nothing, and statics can be used without a capture.
  static uint64_t now;
  static uint64_t step;
  // Each reading returns the current value and then moves the clock on by one step, so two
  // successive readings lie exactly one step apart. A load that reads the clock at its start and
  // end therefore seems to take stepNs; an additional reading between them would change the
  // measured time.
  testing::setGuiClockSource(+[]() {
    const uint64_t value = now;
    now += step;
    return value;
  });
  const struct {
    uint64_t stepNs;
    int lines;
  } rows[] = {{29'000'000, 0}, {30'000'000, 0}, {31'000'000, 1}, {250'000'000, 1}};
  // The limit itself is not slow: 30,000,000 ns logs no time line, while 31,000,000 ns does.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stepNs);
    LogAll log;
    now = 0;
    step = row.stepNs;
    EXPECT_EQ(manager->loadLayer("title.gut", "", false), nullptr);  // nothing to load it from yet
    EXPECT_EQ(nutmeg::testing::countLines(100, "<load layer(title.gut)>"), 1);
    EXPECT_EQ(nutmeg::testing::countLines(100, "- time = "), row.lines);
  }
  LogAll log;
  now = 0;
  // With a step of 31,000,000 ns the line must say 31 ms, which checks the conversion from
  // nanoseconds as well as the count.
  step = 31'000'000;
  manager->loadLayer("title.gut", "", false);
  EXPECT_EQ(nutmeg::testing::countLines(100, "- time = 31 ms"), 1);
  // Takes the stepping clock out again, as the source is set through a free function and would
  // otherwise stay in place for later tests.
  testing::setGuiClockSource(nullptr);
}

// A layer file given by its full path is named relative to the data root only when the path lies
// below it.
TEST_F(GuiManagerTest, LayerPathIsMadeRelativeOnlyBelowTheDataRoot) {
  manager->setRootPath("/data/gui");
  {
    LogAll log;
    EXPECT_EQ(manager->loadMenuFromLayerPath(NmQID("menu"), "/data/gui/layers/top.gut"), nullptr);
    EXPECT_EQ(nutmeg::testing::countLines(100, "<load layer("), 0);  // the option is off
  }
  // The option is set on the system and takes effect in the manager. While it was off, the call
  // above returned null without trying to load a layer.
  system->setLayerPathLoading(1);
  // A path counts as below the root when it starts with the root and a separator follows:
  // "/data/guide" starts with "/data/gui" but fails at the "d". Backslashes separate folders too.
  // When the test fails the menu is still made, with an empty layer name.
  const struct {
    const char* path;
    const char* name;
  } rows[] = {
      {"/data/gui/layers/top.gut", "top.gut"},
      {"/data/gui/layers/shop/list.gutb", "list.gutb"},
      {"/data/gui/layers\\shop\\item.gut", "item.gut"},
      {"/data/gui/top.gut", "top.gut"},
      // The root inside another path, or a path that only shares its start, is not below it.
      {"/mirror/data/gui/layers/top.gut", ""},
      {"/data/guide/layers/top.gut", ""},
      {"top.gut", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    LogAll log;
    GuiMenu* menu = manager->loadMenuFromLayerPath(NmQID("menu"), row.path);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->landscapeDefinition->name, row.name);
    // Once for the path, once more by the menu's setup.
    EXPECT_EQ(nutmeg::testing::countLines(100, std::string("<load layer(") + row.name + ")>"), 2);
    EXPECT_EQ(manager->menus().size(), 1u);
    // Every row uses the id "menu" again, so it must be unloaded first; the size of 1 checked
    // above depends on this.
    manager->unloadMenu(NmQID("menu"));
  }
}

// The active list and its queues hold 20 menus; a 21st is refused with an error line.
TEST_F(GuiManagerTest, TwentyFirstMenuIsRefused) {
  // These menus are held[0] to held[19]; the loop near the end that closes them relies on those
  // positions.
  for (int i = 0; i < GuiMenuQueue::kCapacity; ++i) EXPECT_TRUE(manager->queueActive(makeMenu("m" + std::to_string(i))));
  {
    LogAll log;
    GuiMenu* extra = makeMenu("extra");
    EXPECT_FALSE(manager->queueActive(extra));
    EXPECT_EQ(nutmeg::testing::countLines(400, "extra"), 1);
  }
  // The update moves the queue into the active list, which leaves 20 active menus and an empty
  // queue.
  manager->update(0.0);
  EXPECT_EQ(manager->activeMenus().count, 20);
  EXPECT_EQ(manager->activeQueue().count, 0);

  // The list is full: a queued menu does not enter it and is not activated.
  GuiMenu* late = makeMenu("late");
  // The queue has room again, so this call succeeds although the active list is full. The refusal
  // comes later, in the update, which logs it and leaves the menu inactive.
  ASSERT_TRUE(manager->queueActive(late));
  {
    LogAll log;
    manager->update(0.0);
    EXPECT_EQ(nutmeg::testing::countLines(400, "late"), 1);
  }
  EXPECT_EQ(manager->activeMenus().count, 20);
  EXPECT_FALSE(manager->activeMenus().contains(late));
  EXPECT_EQ(late->active, 0);

  // This fills the deactive queue with the 20 active menus, so the next request is the 21st for
  // that queue and is refused there.
  for (int i = 0; i < GuiMenuQueue::kCapacity; ++i) EXPECT_TRUE(manager->queueDeactive(held[size_t(i)].get()));
  LogAll log;
  EXPECT_FALSE(manager->queueDeactive(late));
  EXPECT_EQ(nutmeg::testing::countLines(400, "late"), 1);
  manager->update(0.0);
  EXPECT_EQ(manager->activeMenus().count, 0);
}

TEST_F(GuiManagerTest, ActiveMenusSortByPriorityKeepingQueueOrderAndUpdate) {
  RecordingBehavior behavior;
  manager->setBehavior(&behavior);
  GuiMenu* b = makeMenu("b", 5);
  GuiMenu* a = makeMenu("a", 1);
  GuiMenu* c = makeMenu("c", 5);
  GuiMenu* paused = makeMenu("paused", 0);
  paused->paused = 1;
  // b is queued twice but must appear once in the list. The order b, a, c, paused sorts by
  // priority to paused (0), a (1), b (5), c (5), where b stays ahead of c because it was queued
  // first.
  for (GuiMenu* menu : {b, a, c, paused, b}) manager->queueActive(menu);
  manager->update(0.0);
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"paused", "a", "b", "c"}));
  for (GuiMenu* menu : {a, b, c}) {
    EXPECT_EQ(menu->active, 1);
    EXPECT_EQ(menu->updated, 0);  // activation clears it; the next update sets it
  }
  // The update that activates a menu does not yet report an update for it; the callbacks start
  // with the next one.
  EXPECT_TRUE(behavior.calls.empty());
  // The menu's time is the frame time multiplied by its speed: 0.5 at speed 2 gives 1.0.
  b->setSpeed(2.0f);
  manager->update(0.5);
  EXPECT_EQ(behavior.calls, (std::vector<std::string>{"update a", "update b", "update c"}));
  EXPECT_EQ(b->updated, 1);
  EXPECT_FLOAT_EQ(b->getLastFrameTime(), 1.0f);
  // A paused menu stays in the active list but is passed over: no callback, and its updated flag
  // stays 0.
  EXPECT_EQ(paused->updated, 0);
}

// A closed menu that an action still keeps stays active, and is still updated, until an update finds
// it free.
TEST_F(GuiManagerTest, KeptMenuLeavesOnlyOnceReleased) {
  RecordingBehavior behavior;
  manager->setBehavior(&behavior);
  GuiMenu* kept = makeMenu("kept");
  GuiMenu* other = makeMenu("other");
  manager->queueActive(kept);
  manager->queueActive(other);
  manager->update(0.0);
  // Set after activation and before the request to close, so the update meets a menu that it must
  // not let go yet.
  kept->keep = 1;
  manager->queueDeactive(kept);
  manager->queueDeactive(other);
  manager->update(0.0);
  // One kept menu does not hold up the rest of the queue: "other" leaves in the same update.
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(other->active, 0);
  EXPECT_EQ(manager->deactiveQueue().count, 1);  // examined again next time
  behavior.calls.clear();
  manager->update(0.0);
  EXPECT_EQ(behavior.calls, (std::vector<std::string>{"update kept"}));
  EXPECT_EQ(activeNames(), (std::vector<std::string>{"kept"}));
  // No second queueDeactive is needed, because the first request is still in the queue and the
  // next update carries it out.
  kept->keep = 0;
  manager->update(0.0);
  EXPECT_TRUE(activeNames().empty());
  EXPECT_EQ(kept->active, 0);
  EXPECT_EQ(manager->deactiveQueue().count, 0);
}

TEST_F(GuiManagerTest, ResetEmptiesEveryList) {
  GuiMenu* menu = makeMenu("menu");
  manager->queueActive(menu);
  manager->update(0.0);
  // Sets up work in several places before the reset: one menu both active and queued to close, and
  // another waiting to become active.
  manager->queueDeactive(menu);
  manager->queueActive(makeMenu("next"));
  manager->reset();
  EXPECT_EQ(manager->activeMenus().count, 0);
  EXPECT_EQ(manager->activeQueue().count, 0);
  EXPECT_EQ(manager->deactiveQueue().count, 0);
  EXPECT_EQ(manager->keepQueue().count, 0);
  // A reset empties the lists but leaves the manager with a component manager, so it can go on
  // being used.
  EXPECT_NE(manager->getComponentManager(), nullptr);
  manager->unloadNonResidentMenus();  // nothing resident: the same as a reset
  EXPECT_EQ(manager->activeMenus().count, 0);
}


TEST_F(GuiManagerTest, DumpListsTheBookkeeping) {
  // Returns the lines of one dump. The LogAll inside limits the capture to this call; the filter
  // keeps level 200, drops the memory line, whose figures are not fixed, and cuts each line at its
  // first line break.
  const auto dumped = [&] {
    LogAll log;
    manager->dump();
    std::vector<std::string> lines;
    for (const auto& [level, line] : nutmeg::testing::capturedLines())
      if (level == 200 && line.rfind("memory(nutmeg)", 0) != 0) lines.push_back(line.substr(0, line.find('\n')));
    return lines;
  };
  // The comparison is exact, so a new line in the dump or another order fails here. With empty
  // lists the active queue and the keep queue have no line at all, whereas the deactive queue
  // reports its 0.
  EXPECT_EQ(dumped(), (std::vector<std::string>{
                          "-- start gui dump --", "layer count 0", "resident layer count 0", "menu count 0",
                          "resident menu count 0", "active menu count 0", "deactive queue count 0",
                          "general component count 0", "transition queue count 0", "transition list count 0", "collision count 0",
                          "focus collision count[system] 0", "focus collision count[user] 0", "focus stack count 0",
                          "focus widget count 0", "texture count 0", "atlas count 0", "-- end gui dump --"}));
  // No update follows, so the menu is still in the queue when the dump is made.
  manager->queueActive(makeMenu("first"));
  const std::vector<std::string> lines = dumped();
  const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("active queue count 1"));
  EXPECT_TRUE(has(" active queue[0] : first"));
  EXPECT_FALSE(has("keep queue count 0"));
}

// A file that can't be opened gives an empty string, not an error: the iterator of a failed stream
// equals the end iterator at once. Callers have to check the size.
std::string fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Own-font mode registers the faces of its table from the data root's font folder; a missing face is
// logged and left out. The font library outlives terminate in that mode only.
TEST_F(GuiManagerTest, OwnFontModeRegistersTheFacesOfItsTable) {
  testing::MemoryAccess access;
  access.files["/data/font/ipagp.ttf"] = fileBytes("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
  access.files["/data/font/ipag.ttf"] = fileBytes("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  // Stops the test before it blames the manager for a font package that is not installed on the
  // machine.
  ASSERT_GT(access.files["/data/font/ipag.ttf"].size(), 1000u) << "fonts-ipafont-gothic is missing";
  system->setFileAccess(&access);
  GuiFontManager* fonts = manager->getFontHolder()->fontManager;
  // The mode must be set before initialize, which is the call that registers the faces. The third
  // face of the table has no entry in the memory files, so it is the one logged as missing.
  manager->setOwnFontMode(1);
  EXPECT_EQ(fonts->ownFontMode, 1);
  {
    LogAll log;
    manager->initialize("/data", 1280, 720);
    EXPECT_EQ(nutmeg::testing::countLines(300, "/data/font/ipamp.ttf"), 1);
  }
  EXPECT_EQ(manager->getRootPath(), "/data");
  EXPECT_NE(fonts->library, nullptr);
  EXPECT_TRUE(fonts->hasFont(NmQID("Common")));
  EXPECT_TRUE(fonts->hasFont(NmQID("Gothic")));
  EXPECT_FALSE(fonts->hasFont(NmQID("Mincho")));
  manager->removeFont(NmQID("Gothic"));
  EXPECT_FALSE(fonts->hasFont(NmQID("Gothic")));
  // The first terminate runs with the mode on: the remaining face goes but the library stays. The
  // second, with the mode off, frees the library too.
  manager->terminate();
  EXPECT_FALSE(fonts->hasFont(NmQID("Common")));
  EXPECT_NE(fonts->library, nullptr);
  manager->setOwnFontMode(0);
  manager->terminate();
  EXPECT_EQ(fonts->library, nullptr);
  // The file access is a local object, so the system must drop its pointer before the test
  // returns.
  system->setFileAccess(nullptr);
}

// The manager's setters and the font manager's fields have different names: options A and B arrive
// as whiteGlyphs and logBufferErrors, and the font scale is stored in lineSpacings under the
// font's id.
TEST_F(GuiManagerTest, FontSettingsReachTheFontManager) {
  GuiFontManager* fonts = manager->getFontHolder()->fontManager;
  manager->setFontOptionA(1);
  manager->setFontOptionB(1);
  manager->setHashLongIds(1);
  manager->setFontScale(NmQID("Common"), 1.25f);
  manager->setFontScale(NmQID("Common"), 2.0f);  // the first value stays
  EXPECT_EQ(fonts->whiteGlyphs, 1);
  EXPECT_EQ(fonts->logBufferErrors, 1);
  EXPECT_EQ(fonts->hashLongIds, 1);
  EXPECT_FLOAT_EQ(fonts->lineSpacings.at(NmQID("Common")), 1.25f);
  // Without a font the text texture is empty.
  EXPECT_EQ(manager->createTextTexture(NmQID("Common"), "text", 24, 0).get(), nullptr);
}


// The base constructor has already made the system and the manager when this one runs. Loading by
// layer path is switched on because loadMenuFromLayerPath returns null without it.
class GuiManagerMenuTest : public GuiManagerTest {
protected:
  GuiManagerMenuTest() {
    manager->setBehavior(&behavior);
    manager->setRootPath("/data/gui");
    system->setLayerPathLoading(1);
  }

  GuiMenu* loadFromLayer(const char* id, const char* layerPath) {
    return manager->loadMenuFromLayerPath(NmQID(id), layerPath);
  }

  RecordingBehavior behavior;
};

// A menu made for one layer file is registered, set up with that layer's definition for the screen's
// orientation, and told to the behaviour; unloading it takes it out of every list.
TEST_F(GuiManagerMenuTest, MenuFromALayerFileIsRegisteredAndUnloaded) {
  GuiMenu* menu = loadFromLayer("wide", "/data/gui/layers/shop/top.gut");
  ASSERT_NE(menu, nullptr);
  // Without this reference the menu could be destroyed by unloadMenu, and the checks after it
  // would read freed memory. It also makes the final count of 1 meaningful.
  NmRefCounted<GuiMenu> hold(menu);
  EXPECT_EQ(behavior.calls, (std::vector<std::string>{"setup wide", "loaded wide"}));
  EXPECT_TRUE(menu->isRegistered());
  EXPECT_EQ(menu->manager, manager);
  ASSERT_NE(menu->landscapeDefinition, nullptr);
  EXPECT_EQ(menu->portraitDefinition, nullptr);
  EXPECT_EQ(menu->currentDefinition, menu->landscapeDefinition);
  // The part below the layers folder is split in two: "shop/top.gut" becomes the name "top.gut"
  // and the folder "/shop".
  EXPECT_EQ(menu->landscapeDefinition->name, "top.gut");
  EXPECT_EQ(menu->landscapeDefinition->folder, "/shop");
  EXPECT_EQ(manager->findMenu(NmQID("wide")), menu);

  // The screen is now taller than wide, so the next menu gets a portrait definition. No update is
  // needed in between, as loading goes by the new size at once.
  manager->setScreenRect(720, 1280, 0, 0);
  GuiMenu* tall = loadFromLayer("tall", "/data/gui/layers/top.gut");
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->landscapeDefinition, nullptr);
  ASSERT_NE(tall->portraitDefinition, nullptr);
  EXPECT_EQ(tall->currentDefinition, tall->portraitDefinition);
  EXPECT_EQ(manager->menus().size(), 2u);

  // These four calls put the menu into the active list and both queues together, so that unloading
  // has to clear each of them.
  manager->queueActive(menu);
  manager->update(0.0);
  manager->queueDeactive(menu);
  manager->queueActive(menu);
  behavior.calls.clear();
  manager->unloadMenu(NmQID("wide"));
  EXPECT_EQ(behavior.calls, (std::vector<std::string>{"unloaded wide"}));
  EXPECT_FALSE(menu->isRegistered());
  EXPECT_EQ(manager->findMenu(NmQID("wide")), nullptr);
  EXPECT_EQ(manager->activeMenus().count, 0);
  EXPECT_EQ(manager->activeQueue().count, 0);
  EXPECT_EQ(manager->deactiveQueue().count, 0);
  EXPECT_EQ(hold->refCount(), 1u);  // the manager let go of it

  behavior.calls.clear();
  manager->unloadMenu(NmQID("wide"));  // no longer loaded: nothing
  EXPECT_TRUE(behavior.calls.empty());
  NmRefCounted<GuiMenu> holdTall(tall);
  manager->unloadNonResidentMenus();  // none is resident: everything goes
  EXPECT_TRUE(manager->menus().empty());
  EXPECT_EQ(holdTall->refCount(), 1u);
}

// Loading reads a menu's definition once; unloading evicts its files by the menu's id, so a menu whose
// id was hashed from a long name keeps its files cached until the cache is emptied.
TEST_F(GuiManagerMenuTest, UnloadEvictsTheMenuFilesByItsId) {
  testing::MemoryAccess access;
  const std::string longName = "a_menu_name_of_twenty";
  access.files["/data/gui/frame/top.xml"] = "<root><menu><section>2</section></menu></root>";
  access.files["/data/gui/frame/" + longName + ".xml"] = "<root><menu/></root>";
  system->setFileAccess(&access);
  manager->setHashLongIds(1);
  // The number of cached trees, read from the loader, shows what an unload evicts; the opens
  // counter of the memory files shows whether anything is read again.
  GuiResourceLoader* loader = manager->getResourceLoader();

  GuiMenu* top = manager->loadMenu("top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->getSection(), 2);
  EXPECT_EQ(behavior.calls, (std::vector<std::string>{"setup top", "loaded top"}));
  const int opens = access.opens["/data/gui/frame/top.xml"];
  EXPECT_EQ(manager->loadMenu("top"), nullptr);  // loaded already: nothing is registered twice
  EXPECT_EQ(access.opens["/data/gui/frame/top.xml"], opens);  // and nothing is read again
  EXPECT_EQ(manager->menus().size(), 1u);
  // Taken with one menu loaded and again with both, so the difference is what the second menu
  // added, without assuming how many trees a menu needs.
  const size_t cachedForTop = loader->cachedTreeCount();
  ASSERT_GT(cachedForTop, 0u);
  ASSERT_NE(manager->loadResidentMenu(longName.c_str()), nullptr);
  EXPECT_EQ(manager->menus().back()->resident, 1);
  const size_t cachedForBoth = loader->cachedTreeCount();
  ASSERT_GT(cachedForBoth, cachedForTop);

  manager->unloadMenu(NmQID("top"));
  EXPECT_EQ(loader->cachedTreeCount(), cachedForBoth - cachedForTop);
  // The id is a hash, so no file name can be recovered from it: the menu goes, but its trees stay
  // in the cache until clearResourceCache.
  manager->unloadMenu(manager->makeId(longName.c_str()));
  EXPECT_TRUE(manager->menus().empty());
  EXPECT_EQ(loader->cachedTreeCount(), cachedForBoth - cachedForTop);  // left as it is
  manager->clearResourceCache();
  EXPECT_EQ(loader->cachedTreeCount(), 0u);
  system->setFileAccess(nullptr);
}

// Disabling the other menus marks the layers of every loaded menu but the named and the resident ones.
TEST_F(GuiManagerMenuTest, OtherMenusAreDisabledAndEnabledAgain) {
  // Filled in the order of the ids: 0 is "named", 1 is "other" and 2 is "resident". The vector
  // also holds a reference to each layer for the length of the test.
  std::vector<NmRefCounted<GuiLayer>> layers;
  for (const char* id : {"named", "other", "resident"}) {
    GuiMenu* menu = loadFromLayer(id, (std::string("/data/gui/layers/") + id + ".gut").c_str());
    ASSERT_NE(menu, nullptr);
    layers.emplace_back(new GuiLayer(NmQID(id)));
    menu->landscapeDefinition->layer = layers.back().get();
  }
  // loadFromLayer makes ordinary menus, so the resident mark is set by hand before the first call
  // that must respect it.
  manager->findMenu(NmQID("resident"))->resident = 1;
  // The rows build on each other and can't be reordered. hideBit selects the bit 0x80, otherwise
  // 0x02; enable clears it and disable sets it. The word goes from 0 to 0x80, then 0x82, then 0x02
  // once the first bit is cleared, and back to 0.
  const struct {
    uint8_t enable, hideBit;
    uint32_t otherWord;
  } rows[] = {{0, 1, 0x80}, {0, 0, 0x82}, {1, 1, 0x02}, {1, 0, 0x00}};
  for (const auto& row : rows) {
    manager->setOtherMenusEnabled(NmQID("named"), row.enable, row.hideBit);
    EXPECT_EQ(layers[1]->disableWord, row.otherWord);
    EXPECT_EQ(layers[0]->disableWord, 0u);
    EXPECT_EQ(layers[2]->disableWord, 0u);
  }
  // The words are back at 0 after the last row, so the 0x80 expected next comes from this call
  // alone. "named" now counts as one of the others.
  manager->setOtherMenusEnabled(NmQID("absent"), 0, 1);  // an id not loaded disables every other menu
  EXPECT_EQ(layers[0]->disableWord, 0x80u);
  EXPECT_EQ(layers[1]->disableWord, 0x80u);
}

}  // namespace
}  // namespace mk::gui
