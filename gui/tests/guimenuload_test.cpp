#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/core/guisystem.h"
#include "gui/tools/gutbwriter.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guimenucontroller.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/menu/guitransition.h"
#include "gui/tests/menu_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::MenuFixture;

class GuiMenuLoadTest : public MenuFixture {};

// A definition only under "frame/" gives a menu with its layer definitions, controllers and section;
// loading it again is refused with the already-defined line and reads nothing; a definition held only
// in the binary form gives a bare menu.
TEST_F(GuiMenuLoadTest, DefinitionsAreReadIntoTheMenu) {
  addLayerFile("wide");
  addLayerFile("tall", 720, 1280);
  addMenuFile("full",
              "<section>3</section><hLayer><layer>wide</layer><triggers><trigger type=\"FlickController\"/>"
              "</triggers></hLayer><vLayer><layer>tall</layer><backbutton>true</backbutton></vLayer>");
  GuiMenu* menu = load("full");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getSection(), 3);
  ASSERT_NE(menu->landscapeDefinition, nullptr);
  ASSERT_NE(menu->portraitDefinition, nullptr);
  EXPECT_EQ(menu->landscapeDefinition->name, "wide");
  EXPECT_EQ(menu->landscapeDefinition->controllers().size(), 1u);
  EXPECT_EQ(menu->portraitDefinition->backButton, 1);
  EXPECT_NE(landscapeLayer(menu), nullptr);
  EXPECT_NE(portraitLayer(menu), nullptr);
  EXPECT_EQ(manager->layers().size(), 2u);
  const int opens = access.opens["/gui/frame/full.xml"];
  EXPECT_GT(opens, 0);

  nutmeg::testing::captureLog();
  EXPECT_EQ(manager->loadMenu("full"), nullptr);
  EXPECT_EQ(nutmeg::testing::countLines(400, "\"full\"定義済みのメニュー名です。"), 1);
  EXPECT_EQ(access.opens["/gui/frame/full.xml"], opens);
  EXPECT_EQ(manager->menus().size(), 1u);

  // The binary form: a "menu" record without any definition.
  std::string error;
  access.files["/gui/frame/binary.gutb"] =
      tools::writeBinaryLayout("<root><menu><section>5</section></menu></root>", "GUTL", error);
  ASSERT_TRUE(error.empty()) << error;
  GuiMenu* binary = manager->loadMenu("binary");
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->getSection(), 0);
  EXPECT_EQ(binary->landscapeDefinition, nullptr);
  EXPECT_EQ(binary->currentDefinition, nullptr);
}

// Unloading waits for the draw queue, evicts the menu's files and lets a changed definition be read on
// the next load.
TEST_F(GuiMenuLoadTest, UnloadWaitsForTheQueueAndRereadsChangedFiles) {
  nutmeg::testing::RecordingDrawLayer drawLayer(nullptr);
  addMenu("m");
  load("m");
  const int menuOpens = access.opens["/gui/frame/m.xml"];
  const int layerOpens = access.opens["/gui/layers/m_h.gut"];
  drawLayer.record.calls.clear();
  manager->unloadMenu(NmQID("m"));
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"unloaded m"}));
  EXPECT_EQ(drawLayer.record.calls, (std::vector<std::string>{"waitAll"}));
  EXPECT_TRUE(manager->layers().empty());
  addMenuFile("m", "<section>8</section><hLayer><layer>m_h</layer></hLayer>");
  GuiMenu* again = load("m");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getSection(), 8);
  EXPECT_EQ(access.opens["/gui/frame/m.xml"], 2 * menuOpens);
  EXPECT_EQ(access.opens["/gui/layers/m_h.gut"], 2 * layerOpens);
}

// Without resident menus everything goes; with one, it stays registered with its layer and its
// transitions, and the others go.
TEST_F(GuiMenuLoadTest, UnloadNonResidentMenus) {
  addMenu("plain");
  addMenu("kept", true);
  load("plain");
  ASSERT_NE(manager->loadResidentMenu("kept"), nullptr);
  GuiMenu* kept = manager->findMenu(NmQID("kept"));
  ASSERT_TRUE(transitions()->openMenu(NmQID("kept"), 0, 0.2f));
  ASSERT_TRUE(transitions()->openMenu(NmQID("plain"), 0, 0.2f));
  manager->unloadNonResidentMenus();
  ASSERT_EQ(manager->menus().size(), 1u);
  EXPECT_EQ(manager->menus()[0].get(), kept);
  // Both of its layers stay, the one not shown as well (its definition still points at it).
  ASSERT_EQ(manager->layers().size(), 2u);
  EXPECT_EQ(manager->layers()[0].get(), landscapeLayer(kept));
  EXPECT_EQ(manager->layers()[1].get(), portraitLayer(kept));
  EXPECT_EQ(manager->residentLayers(), (std::vector<NmQID>{NmQID("kept_h"), NmQID("kept_v")}));
  EXPECT_EQ(transitions()->listCount(), 1);
  EXPECT_EQ(manager->residentMenus(), (std::vector<NmQID>{NmQID("kept")}));

  kept->resident = 0;
  manager->unloadNonResidentMenus();
  EXPECT_TRUE(manager->menus().empty());
  EXPECT_TRUE(manager->layers().empty());
  EXPECT_FALSE(transitions()->isBusy());
}

// While a transition runs the back request waits, and so does a new screen size: both are taken up
// once the transition has ended.
TEST_F(GuiMenuLoadTest, BackAndScreenChangesWaitForTransitions) {
  addMenu("m", true);
  GuiMenu* menu = load("m");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("m"), kTransitionAlpha, 0.2f));
  manager->update(0.1);
  behavior.take();
  system->setKeyUp(256);
  system->update(0.05);
  EXPECT_TRUE(behavior.take().empty());  // no back while the transition runs
  manager->setInstantOrientationSwitch(0);
  manager->setScreenRect(720, 1280, 0, 0);
  manager->update(0.1);
  EXPECT_EQ(manager->isScreenChangePending(), 1);
  EXPECT_EQ(manager->appliedLandscape(), 1);
  while (transitions()->isBusy()) manager->update(0.1);
  EXPECT_EQ(manager->isScreenChangePending(), 1);  // the update that ended the transition found it busy
  behavior.take();
  manager->update(0.0);  // the screen change now, with the orientation transition it brings
  EXPECT_EQ(manager->isScreenChangePending(), 0);
  EXPECT_EQ(manager->appliedLandscape(), 0);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"closeStart m"}));
  for (int i = 0; i < 8 && transitions()->isBusy(); ++i) manager->update(0.1);
  EXPECT_EQ(menu->currentLayer(), portraitLayer(menu));
  EXPECT_TRUE(menu->isOpened());
  behavior.take();
  system->setKeyUp(256);
  system->update(0.05);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"back"}));
}

}  // namespace
}  // namespace mk::gui
