#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/guicursor.h"
#include "core/guimanager.h"
#include "core/guisystem.h"
#include "input/guitouchmanager.h"
#include "nmlog_capture.h"
#include "nodes/guiobjectfactory.h"

namespace mk::gui {
namespace {

// A system made and finalised as the main frame does.
struct GuiSystemTest : ::testing::Test {
  void SetUp() override {
    system = new GuiSystem;
    system->initialize();
  }
  void TearDown() override {
    if (system != nullptr) system->finalize();
    EXPECT_EQ(GuiSystem::instance(), nullptr);
    EXPECT_EQ(GuiSystem::objectFactory(), nullptr);
  }
  GuiSystem* system = nullptr;
};

TEST_F(GuiSystemTest, WithoutManagersEveryOperationDoesNothing) {
  EXPECT_EQ(GuiSystem::instance(), system);
  ASSERT_NE(GuiSystem::objectFactory(), nullptr);
  const GuiInputEvent event{1, 2, 0, 1};
  system->setTouch(&event, 1);
  system->setMouseWheel(1.0f);
  system->setKeyUp(256);
  system->setPadPress(0x40);
  system->update(1.0 / 60);
  system->draw(0, nullptr);
  system->present();
  const GuiPointerRecord record{10.0f, 20.0f, {}};
  system->mouseHover(&record);
  system->mouseLeave();
  EXPECT_EQ(system->getUsedMemoryMB(), 0);
  EXPECT_FALSE(system->isTransitionBusy());
  EXPECT_EQ(system->getWebViewText(), "");
  GuiManager* none = nullptr;
  EXPECT_EQ(system->destroyManager(&none), 0);
}

TEST_F(GuiSystemTest, ManagerMadeAndDestroyed) {
  nutmeg::testing::captureLog();
  const int32_t threshold = nutmeg::NmLogLevelThreshold;
  nutmeg::NmLogLevelThreshold = 0;
  GuiManager* manager = system->createManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(system->managers().size(), 1u);
  system->update(1.0 / 60);
  system->present();
  EXPECT_EQ(system->destroyManager(&manager), 0);
  EXPECT_EQ(manager, nullptr);
  EXPECT_TRUE(system->managers().empty());
  nutmeg::NmLogLevelThreshold = threshold;
  EXPECT_EQ(nutmeg::testing::countLines(200, "[mkgui] GuiManager()"), 1);
  EXPECT_EQ(nutmeg::testing::countLines(200, "[mkgui] ~GuiManager()"), 1);
}

}  // namespace
}  // namespace mk::gui
