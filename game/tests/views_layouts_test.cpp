// The game's layouts (data/layouts and the generated message window) loaded by the real GUI with the
// game's screen controllers: the fader, the boot cards, the title's widgets and the message window's
// layout sets, backlog, controls and scene list, and the generated save and load screens.

#include <gtest/gtest.h>

#include <string>

#include "brisk/fw/platform/tov/platformapi.h"
#include "menus/gamescreen.h"
#include "menus_gui_fixture.h"
#include "nodes/imagenode.h"
#include "nodes/numericalnode.h"
#include "nodes/textnode.h"
#include "scene/message/adv_message_window.h"
#include "views_layout_root.h"
#include "widgets/buttoncomponentnode.h"

namespace brisk::game {
namespace {

class GameLayouts : public ScreensOnGui {
protected:
  // Opens a screen and steps the GUI until it is ready.
  UiScreen* open(const char* name) {
    UiScreen* screen = screens->openScreen(name, true);
    for (int i = 0; i < 20 && screen != nullptr && !screen->isReady(); ++i) step();
    EXPECT_NE(screen, nullptr) << name;
    if (screen != nullptr) {
      EXPECT_TRUE(screen->isReady()) << name;
    }
    return screen;
  }
  static std::string assetOf(mk::gui::GuiNode* node) {
    mk::gui::ImageNode* image = node != nullptr ? node->asImageNode() : nullptr;
    return image != nullptr ? image->getImageAssetId().text : "";
  }

  testing::GameLayoutRoot root;
};

TEST_F(GameLayouts, TheFaderCoversTheScreenWithTheFadeColour) {
  start(root.path());
  ASSERT_NE(fade, nullptr);
  const std::vector<mk::gui::GuiNode*> nodes = fade->findNodesByName("fade");
  ASSERT_EQ(nodes.size(), 1u);
  screens->fadeOut(0.0f, 0, 0, 0);
  step();
  EXPECT_TRUE(nodes[0]->isVisible());
  float w = 0, h = 0;
  nodes[0]->getSize(w, h);
  EXPECT_EQ(w, 1280.0f);
  EXPECT_EQ(h, 720.0f);
  screens->fadeIn(0.0f, 0, 0, 0);
  step();
  EXPECT_FALSE(nodes[0]->isVisible());
}

// The boot cards in both languages: the company card first, the caution picture by the language.
TEST_F(GameLayouts, TheBootCardsBindAndTheCautionFollowsTheLanguage) {
  for (const char* language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    start(root.path(), language);
    auto* boot = static_cast<BootScreen*>(open("boot")->asBootScreen());
    ASSERT_NE(boot, nullptr);
    for (CautionAreaController* card : {&boot->corp(), &boot->ages(), &boot->caution()}) ASSERT_EQ(card->nodes().size(), 1u);
    EXPECT_TRUE(boot->corp().nodes()[0]->isVisible());
    EXPECT_FALSE(boot->ages().nodes()[0]->isVisible());
    EXPECT_FALSE(boot->caution().nodes()[0]->isVisible());
    EXPECT_EQ(assetOf(boot->caution().nodes()[0]->findByName(nutmeg::NmQID("card"))), std::string("caution_") + language);
    EXPECT_EQ(assetOf(boot->corp().nodes()[0]->findByName(nutmeg::NmQID("card"))), "corp");
    boot->showCaution();
    EXPECT_FALSE(boot->corp().nodes()[0]->isVisible());
    EXPECT_TRUE(boot->caution().nodes()[0]->isVisible());
    stop();
  }
}

TEST_F(GameLayouts, TheTitleBindsItsMenuAndShowsTheVersion) {
  start(root.path());
  auto* title = static_cast<TitleScreen*>(open("title")->asTitleScreen());
  ASSERT_NE(title, nullptr);
  // The menu and the mark in both layouts, wide and upright; each of the five items in each, the
  // "new" item's button deciding "start".
  ASSERT_EQ(title->titleMenu().nodes().size(), 2u);
  ASSERT_EQ(title->achievement().nodes().size(), 2u);
  EXPECT_TRUE(title->titleMenu().nodes()[0]->isVisible());
  EXPECT_FALSE(title->achievement().nodes()[0]->isVisible());
  EXPECT_EQ(title->achievement().button().nodes().size(), 2u);
  const char* const actions[] = {"start", "load", "gallery", "option", "official"};
  ASSERT_EQ(title->titleMenu().items().size(), UiTitleMenu::kItemCount);
  for (size_t i = 0; i < UiTitleMenu::kItemCount; ++i) {
    SCOPED_TRACE(UiTitleMenu::kItemNames[i]);
    ASSERT_EQ(title->titleMenu().item(i).nodes().size(), 2u);
    mk::gui::IButtonComponentNode* button = title->titleMenu().item(i).nodes()[0]->queryButtonComponentNode();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getActionParam(), nutmeg::NmQID(actions[i]));
    EXPECT_EQ(title->titleMenu().item(i).selectPart().nodes().size(), 2u);
    EXPECT_EQ(title->titleMenu().item(i).tapPart().nodes().size(), 2u);
  }
  const std::vector<mk::gui::GuiNode*> version = title->findNodesByName("_ver");
  ASSERT_EQ(version.size(), 2u);
  for (mk::gui::GuiNode* node : version) {
    ASSERT_NE(node->asTextNode(), nullptr);
    EXPECT_EQ(std::string(node->asTextNode()->getText()), fw::getVersionLabel());
  }
}

// The generated layout gives the window both sets whole (portrait first), their geometry, the
// backlog panels, controls and scene lists, and nothing is reported missing.
TEST_F(GameLayouts, TheMessageWindowLaysOutTheGeneratedLayout) {
  start(root.path());
  testing::AdvLogCapture log;
  auto* window = dynamic_cast<AdvMessageWindow*>(open("adv_msg_wnd"));
  ASSERT_NE(window, nullptr);
  window->layout();
  ASSERT_EQ(window->layoutSets.size(), 2u);
  struct Expected {
    float lineX, lineWidth, multiLineX, multiLineWidth, singleY;
  };
  const Expected expected[2] = {{20, 600, 168, 480, 1000}, {40, 960, 208, 840, 676}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const AdvMessageLayoutSet& set = window->layoutSets[i];
    for (auto* node : {set.root, set.fullWindow, set.fullWindowTop, set.singleRoot, set.singleSpeaker, set.multiRoot,
                       set.nextPage, set.keyWait, set.branchRoot})
      EXPECT_NE(node, nullptr);
    EXPECT_EQ(set.singleLines.size(), 128u);
    EXPECT_EQ(set.singleRuby.size(), 128u);
    EXPECT_EQ(set.multiLines.size(), 128u);
    EXPECT_EQ(set.multiRuby.size(), 128u);
    EXPECT_EQ(set.multiSpeakers.size(), 6u);
    EXPECT_EQ(set.branches.size(), 6u);
    // The placements are the root's first two children, the top one first.
    EXPECT_EQ(set.root->firstChild(), set.fullWindowTop);
    EXPECT_EQ(set.root->firstChild()->nextSibling(), set.fullWindow);
    EXPECT_EQ(set.singleLineX, expected[i].lineX);
    EXPECT_EQ(set.singleLineWidth, expected[i].lineWidth);
    EXPECT_EQ(set.multiLineX, expected[i].multiLineX);
    EXPECT_EQ(set.multiLineWidth, expected[i].multiLineWidth);
    EXPECT_EQ(set.singleRootPosition[1], expected[i].singleY);
    EXPECT_EQ(set.singleRubyPosition[1], 14.0f);
    EXPECT_FALSE(set.root->isVisible());
    EXPECT_FALSE(set.branchRoot->isVisible());
  }
  EXPECT_EQ(window->backlogPanels.size(), 2u);
  EXPECT_EQ(window->controlRoots.size(), 2u);
  EXPECT_EQ(window->sceneRoots.size(), 2u);
  EXPECT_FALSE(window->isBacklogShown());
  for (const auto& [level, line] : log.lines) EXPECT_LT(level, 400) << line;
  EXPECT_EQ(log.startingWith("fullWindow[2/2]").size(), 1u);
}

// The generated save and load screens, in both layers: the slot list, the details, the counts and
// "back"; the load screen's "nodata" mark starts hidden. Nothing is reported missing. (The rows are
// shown by the program's test.)
TEST_F(GameLayouts, TheSlotScreensLayOutTheirListsAndDetails) {
  start(root.path());
  testing::AdvLogCapture log;
  for (const bool load : {false, true}) {
    SCOPED_TRACE(load ? "load" : "save");
    UiScreen* screen = open(load ? "load" : "save");
    ASSERT_NE(screen, nullptr);
    SaveSlotList& slots = load ? static_cast<LoadScreen*>(screen->asLoadScreen())->slotList()
                               : static_cast<SaveScreen*>(screen->asSaveScreen())->slotList();
    EXPECT_EQ(slots.isLoadMode(), load);
    EXPECT_EQ(slots.nodes().size(), 2u);
    ASSERT_NE(slots.list(), nullptr);
    ASSERT_EQ(slots.list()->nodes().size(), 2u);
    for (mk::gui::GuiNode* list : slots.list()->nodes()) EXPECT_NE(list->queryListComponentNode(), nullptr);
    for (const char* name : {"chapter", "date", "text"}) {
      const std::vector<mk::gui::GuiNode*> nodes = screen->findNodesByName(name);
      ASSERT_EQ(nodes.size(), 2u) << name;
      for (mk::gui::GuiNode* node : nodes) EXPECT_NE(node->asTextNode(), nullptr) << name;
    }
    for (const char* name : {"count", "max"}) {
      const std::vector<mk::gui::GuiNode*> nodes = screen->findNodesByName(name);
      ASSERT_EQ(nodes.size(), 2u) << name;
      for (mk::gui::GuiNode* node : nodes) EXPECT_NE(node->asNumericalNode(), nullptr) << name;
    }
    for (mk::gui::GuiNode* node : screen->findNodesByName("max")) EXPECT_STREQ(node->asNumericalNode()->text(), "50");
    const std::vector<mk::gui::GuiNode*> back = screen->findNodesByName("back");
    ASSERT_EQ(back.size(), 2u);
    for (mk::gui::GuiNode* node : back) EXPECT_NE(node->asButtonComponentNode(), nullptr);
    EXPECT_EQ(slots.noDataPart().nodes().size(), load ? 2u : 0u);
    for (mk::gui::GuiNode* node : slots.noDataPart().nodes()) EXPECT_FALSE(node->isVisible());
    screens->closeScreenOf(screen);
  }
  for (const auto& [level, line] : log.lines) EXPECT_LT(level, 400) << line;
}

}  // namespace
}  // namespace brisk::game
