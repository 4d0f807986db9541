#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/core/guicursor.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/core/guibuiltinids.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/guiobjectfactory.h"
#include "platform/os/open_url.h"

namespace mk::gui {
namespace {

// A cursor that writes down what the GUI asks of it.
class RecordingCursor final : public GuiCursor {
public:
  bool isVisible() const override { return visible; }
  void show(bool immediately) override { calls.push_back(immediately ? "show now" : "show"); }
  void hide(bool immediately) override { calls.push_back(immediately ? "hide now" : "hide"); }
  void onScreenSize(int32_t width, int32_t height) override {
    calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void update(float /*seconds*/) override { calls.push_back("update"); }
  void draw() override { calls.push_back("draw"); }
  void setPosition(const float* point) override {
    calls.push_back("at " + std::to_string(int(point[0])) + "," + std::to_string(int(point[1])));
  }

  bool visible = false;
  std::vector<std::string> calls;
};

// A system made and finalised as the main frame does.
class GuiSystemTest : public ::testing::Test {
protected:
  GuiSystemTest() {
    system = new GuiSystem;
    system->initialize();
  }
  ~GuiSystemTest() override {
    system->finalize();
    EXPECT_EQ(GuiSystem::instance(), nullptr);
    EXPECT_EQ(GuiSystem::objectFactory(), nullptr);
  }

  GuiSystem* system;
};

TEST_F(GuiSystemTest, WithoutManagersEveryOperationDoesNothing) {
  EXPECT_EQ(GuiSystem::instance(), system);
  ASSERT_NE(GuiSystem::objectFactory(), nullptr);
  const GuiInputEvent event{1, 2, 0, 1};
  system->setTouch(&event, 1);
  system->setMouseWheel(1.0f);
  system->setKeyUp(256);
  system->setPadPress(0x40);
  system->setScreenRect(640, 480, 0, 0);
  system->update(1.0 / 60);
  system->draw(0, nullptr);
  system->drawAllFullScreen(nullptr);
  system->present();
  const GuiPointerRecord record{10.0f, 20.0f, {}};
  system->mouseHover(&record);
  system->mouseLeave();
  EXPECT_EQ(system->getUsedMemoryMB(), 0);
  EXPECT_FALSE(system->isTransitionBusy());
  int events = 0;
  platform::os::setOpenUrlHook([](const std::string&) { return true; });
  system->openWebView("https://example.invalid/", [&events](int32_t, const std::string&) { ++events; });
  system->runWebViewScript("f();");
  EXPECT_EQ(system->getWebViewText(), "");  // also while a page is open
  system->closeWebView();
  EXPECT_EQ(events, 0);  // until the next present
  platform::os::setOpenUrlHook({});
  GuiManager* none = nullptr;
  EXPECT_EQ(system->destroyManager(&none), 0);
}

TEST_F(GuiSystemTest, ManagersAreLoggedAndReleasedByTheSystemOrItsEnd) {
  nutmeg::testing::captureLog();
  const int32_t threshold = nutmeg::NmLogLevelThreshold;
  nutmeg::NmLogLevelThreshold = 0;
  GuiManager* first = system->createManager();
  GuiManager* second = system->createManager();
  ASSERT_EQ(system->managers(), (std::vector<GuiManager*>{first, second}));
  EXPECT_EQ(system->destroyManager(&first), 0);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(system->managers(), (std::vector<GuiManager*>{second}));
  EXPECT_EQ(nutmeg::testing::countLines(200, "[mkgui] GuiManager()"), 2);
  EXPECT_EQ(nutmeg::testing::countLines(200, "[mkgui] ~GuiManager()"), 1);
  system->finalize();  // releases the second
  system = new GuiSystem;
  system->initialize();
  nutmeg::NmLogLevelThreshold = threshold;
  EXPECT_EQ(nutmeg::testing::countLines(200, "[mkgui] ~GuiManager()"), 2);
}

TEST_F(GuiSystemTest, SharedSettingsReachManagersNowOrLater) {
  GuiManager* early = system->createManager();
  system->setLanguage(7);
  system->setColorFilterMode(2);
  system->setRootPath("/data/gui");
  GuiManager* late = system->createManager();
  for (GuiManager* manager : {early, late}) {
    EXPECT_EQ(manager->getLanguage(), 7);
    EXPECT_EQ(manager->getColorFilterMode(), 2);
  }
  EXPECT_EQ(early->systemRoot(), "");  // the root only reaches managers made later
  EXPECT_EQ(late->systemRoot(), "/data/gui");
  EXPECT_EQ(late->getRootPath(), "");  // the manager's own root comes with its initialise
  EXPECT_EQ(system->getLanguage(), 7);

  system->setActiveManager(late);
  EXPECT_EQ(early->isActive(), 0);
  EXPECT_EQ(late->isActive(), 1);
  system->setActiveManager(nullptr);
  EXPECT_EQ(early->isActive(), 1);

  system->setLayerPathLoading(1);
  system->setLongPressTime(0.5f);
  system->setCollisionMode(1);
  system->setMouseMode(1);
  system->setTouchCount(2);
  system->setTouchCount(1);
  for (GuiManager* manager : {early, late}) {
    EXPECT_EQ(manager->getLayerPathLoading(), 1);
    EXPECT_FLOAT_EQ(manager->getBuiltinIds()->longPressTime, 0.5f);
    EXPECT_EQ(manager->getCollisionManager()->mode, 1);
    EXPECT_EQ(manager->getTouchManager()->getMouseMode(), 1);
    EXPECT_EQ(manager->getTouchManager()->isHoverPending(), 1);
    EXPECT_EQ(manager->getTouchManager()->getTouchCount(), 1);
    EXPECT_EQ(manager->getTouchManager()->getPreviousTouchCount(), 2);
  }
  system->setCollisionMode(0);
  EXPECT_EQ(late->getCollisionManager()->mode, -1);
}

TEST_F(GuiSystemTest, CursorIsHandedToEveryManagerAndTakenBack) {
  auto cursor = std::make_shared<RecordingCursor>();
  GuiManager* early = system->createManager();
  system->setCursor(1, cursor);
  GuiManager* late = system->createManager();
  EXPECT_EQ(system->isCursorEnabled(), 1);
  for (GuiManager* manager : {early, late}) {
    EXPECT_TRUE(manager->isCursorEnabled());
    EXPECT_EQ(manager->getCursor(), cursor);
  }
  system->setCursor(0, cursor);
  EXPECT_EQ(system->cursor(), nullptr);
  EXPECT_EQ(system->isCursorEnabled(), 0);
  for (GuiManager* manager : {early, late}) {
    EXPECT_FALSE(manager->isCursorEnabled());
    EXPECT_EQ(manager->getCursor(), nullptr);
  }
  EXPECT_EQ(cursor.use_count(), 1);
}

// At present every manager but the last draws its cursor and the last runs its own present step, which
// draws its cursor too (here all share one cursor).
TEST_F(GuiSystemTest, PresentDrawsTheCursorOfEveryManager) {
  auto cursor = std::make_shared<RecordingCursor>();
  system->setCursor(1, cursor);
  GuiManager* first = system->createManager();
  system->present();
  EXPECT_EQ(cursor->calls, (std::vector<std::string>{"draw"}));  // one manager: its present step only
  system->createManager();
  const struct {
    const char* name;
    bool suspended;
    uint8_t cursorOn;
    size_t draws;
  } rows[] = {
      {"both draw", false, 1, 2},
      {"an earlier manager holds the focus", true, 1, 1},
      {"the first's cursor is off", false, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cursor->calls.clear();
    first->getFocusManager()->preUpdate(row.suspended);
    first->setCursor(row.cursorOn, cursor);
    system->present();
    EXPECT_EQ(cursor->calls, std::vector<std::string>(row.draws, "draw"));
  }
}

TEST_F(GuiSystemTest, HoverShowsAndPlacesTheCursorOfTheFirstPointerTarget) {
  auto cursor = std::make_shared<RecordingCursor>();
  system->setCursor(1, cursor);
  GuiManager* first = system->createManager();
  system->createManager();
  first->setPointerTarget(0);  // the second is the first pointer target
  const GuiPointerRecord record{100.0f, 50.0f, {}};
  system->mouseHover(&record);
  EXPECT_EQ(system->hoverTaken(), 0);
  system->mouseLeave();
  // The focus manager places the cursor at the pointer in its update, not on the hover itself.
  EXPECT_EQ(cursor->calls, (std::vector<std::string>{"show", "hide"}));
  // Already visible: the cursor stays as it is when the pointer leaves.
  cursor->calls.clear();
  cursor->visible = true;
  system->mouseHover(&record);
  EXPECT_EQ(system->hoverTaken(), 1);
  system->mouseLeave();
  EXPECT_TRUE(cursor->calls.empty());
  // No pointer target: nothing.
  cursor->calls.clear();
  for (GuiManager* manager : system->managers()) manager->setPointerTarget(0);
  system->mouseHover(&record);
  system->mouseLeave();
  EXPECT_TRUE(cursor->calls.empty());
}

// The shell hovers every frame while the pad drives the pointer: the cursor the first hover showed is
// visible from the next frame on, and is still hidden again when the pointer leaves; a cursor that was
// already visible when the hovers began stays.
TEST_F(GuiSystemTest, ACursorShownByARunOfHoversIsHiddenWhenThePointerLeaves) {
  auto cursor = std::make_shared<RecordingCursor>();
  system->setCursor(1, cursor);
  system->createManager();
  const GuiPointerRecord record{10.0f, 20.0f, {}};
  system->mouseHover(&record);
  cursor->visible = true;  // the fade-in has begun
  system->mouseHover(&record);
  system->mouseHover(&record);
  EXPECT_EQ(system->hoverTaken(), 0);
  system->mouseLeave();
  EXPECT_EQ(cursor->calls, (std::vector<std::string>{"show", "hide"}));

  // A new run on a visible cursor: the leave leaves it alone.
  cursor->calls.clear();
  system->mouseHover(&record);
  system->mouseHover(&record);
  EXPECT_EQ(system->hoverTaken(), 1);
  system->mouseLeave();
  EXPECT_TRUE(cursor->calls.empty());
}

}  // namespace
}  // namespace mk::gui
