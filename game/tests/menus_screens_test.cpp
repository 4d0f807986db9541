// The game's screen controllers: which controller each screen name gets, the buttons each accepts in
// order, the language passes each runs at its setup (over the real GUI, with generated layouts over the
// fixture panel layer), the fade rows, the boot cards, the screen-position icons with the message
// window's hidden flag and the option defaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/app/language.h"
#include "game/app/uiscreenmanager.h"
#include "game/app/uistringtable.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/fadescreen.h"
#include "game/menus/gamescreen.h"
#include "game/menus/gamescreenfactory.h"
#include "game/menus/optionscreen.h"
#include "game/menus/positionscreen.h"
#include "game/tests/menus_gui_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/textnode.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using mk::gui::GuiMenu;
using mk::gui::GuiNode;
using nutmeg::NmQID;

std::unique_ptr<UiScreen> make(const char* name) {
  return std::unique_ptr<UiScreen>(gameScreenFactory()(NmQID(name), nullptr));
}

// The type query each class answers; "-" for none.
std::string typeOf(UiScreen* screen) {
  const struct {
    const char* name;
    UiScreen* (UiScreen::*query)();
  } kQueries[] = {{"save", &UiScreen::asSaveScreen},         {"load", &UiScreen::asLoadScreen},
                  {"option", &UiScreen::asOptionScreen},     {"gallery", &UiScreen::asGalleryScreen},
                  {"boot", &UiScreen::asBootScreen},         {"title", &UiScreen::asTitleScreen},
                  {"main", &UiScreen::asMainScreen},         {"control", &UiScreen::asControlScreen},
                  {"position", &UiScreen::asPositionScreen}, {"viewer", &UiScreen::asViewerScreen},
                  {"backlog", &UiScreen::asBacklogScreen}};
  std::string answered;
  for (const auto& query : kQueries) {
    UiScreen* self = (screen->*query.query)();
    if (self == nullptr) continue;
    EXPECT_EQ(self, screen);
    answered += answered.empty() ? query.name : std::string("+") + query.name;
  }
  return answered.empty() ? "-" : answered;
}

TEST(GameScreens, EachNameGetsItsControllerMaskAndAcceptedIdsInOrder) {
  const struct {
    const char* name;
    std::string type;
    uint32_t mask;
    std::vector<std::string> accepted;
  } kRows[] = {
      {"fade", "-", 0, {}},
      {"title", "title", 0, {}},
      {"main", "main", 0, {}},
      {"control", "control", 0, {}},
      {"backlog", "backlog", 0, {}},
      {"save", "save", 8, {"back"}},
      {"load", "load", 8, {"back"}},
      {"gallery", "gallery", 8, {"back"}},
      {"cgviewer", "viewer", 1, {}},
      {"boot", "boot", 0, {}},
      {"manual", "-", 1, {}},
      {"screen", "position", 0, {}},
      {"go_title", "-", 8, {"ok", "back"}},
      {"now_saving", "-", 8, {"ok", "back"}},
      {"now_loading", "-", 8, {"ok", "back"}},
      {"query_saving", "-", 8, {"ok", "back"}},
      {"query_loading", "-", 8, {"ok", "back"}},
      {"option", "option", 8, {"reset", "manual", "back"}},
      {"adv_msg_wnd", "-", 29, {}},  // the message window
      {"anything", "-", 0, {}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<UiScreen> screen = make(row.name);
    EXPECT_EQ(typeOf(screen.get()), row.type);
    EXPECT_EQ(screen->featureMask(), row.mask);
    auto* game = dynamic_cast<GameScreen*>(screen.get());
    std::vector<std::string> accepted;
    if (game != nullptr)
      for (const NmQID& id : game->acceptedIds()) accepted.emplace_back(id.text);
    EXPECT_EQ(accepted, row.accepted);
    // Every click: an accepted id decides the screen, any other leaves the decision as it was.
    for (const char* clicked : {"ok", "back", "reset", "manual", "next"}) {
      screen->clearDecidedId();
      screen->setDecidedId(NmQID("earlier"));
      const NmQID id(clicked);
      screen->onButtonClicked(nullptr, &id, 0, 0);
      const bool takes = std::find(row.accepted.begin(), row.accepted.end(), clicked) != row.accepted.end();
      EXPECT_EQ(screen->decidedId(), NmQID(takes ? clicked : "earlier")) << clicked;
    }
  }
}

TEST(GameScreens, TheViewerAndTheManualAreDecidedWithBackByAClickOnTheirFront) {
  for (const char* name : {"cgviewer", "manual"}) {
    std::unique_ptr<UiScreen> screen = make(name);
    screen->onPress(nullptr, 1, 2);
    EXPECT_TRUE(screen->decidedId().isEmpty()) << name;
    screen->onClick(nullptr, 1, 2);
    EXPECT_EQ(screen->decidedId(), NmQID("back")) << name;
  }
}

// The replay's picture: a click on its area is one advance request, read once; the screen takes a
// click only while the controller's frame flag is set and clears it, and the controller's next
// update sets it again (the screen's own update runs it first once the screen has its menu). A click
// on the front alone decides "back" and asks for nothing.
TEST(GameScreens, AClickOnTheViewersAreaIsOneAdvanceRequestAnUpdate) {
  std::unique_ptr<UiScreen> made = make("cgviewer");
  auto* screen = static_cast<CgViewerScreen*>(made->asViewerScreen());
  ASSERT_NE(screen, nullptr);
  CgViewerController& controller = screen->controller();
  EXPECT_TRUE(controller.frameFlag());
  screen->onClick(nullptr, 1, 2);
  screen->update(1.0f / 30.0f);
  EXPECT_FALSE(screen->takeAdvanceRequest());

  controller.area().onNodeClicked(0, 10, 20);
  screen->update(1.0f / 30.0f);
  EXPECT_TRUE(screen->takeAdvanceRequest());
  EXPECT_FALSE(screen->takeAdvanceRequest());
  EXPECT_FALSE(controller.frameFlag());
  controller.update(1.0f / 30.0f);
  EXPECT_TRUE(controller.frameFlag());

  // A click that comes while the flag is clear waits for the update that sets it.
  controller.clearFrameFlag();
  controller.area().onNodeClicked(0, 10, 20);
  screen->update(1.0f / 30.0f);
  EXPECT_FALSE(screen->takeAdvanceRequest());
  controller.update(1.0f / 30.0f);
  screen->update(1.0f / 30.0f);
  EXPECT_TRUE(screen->takeAdvanceRequest());
}

// The message window's flag as the screen-position screen borrows it.
class FakeWindow : public MessageWindowHiding {
public:
  bool isHiddenByUser() const override { return hidden; }
  void setHiddenByUser(bool value) override { hidden = value; }
  bool hidden = false;
};

TEST(GameScreens, ThePositionIconsShowWhileTheCaptureCanScrollAndBorrowTheWindowsHiddenFlag) {
  const struct {
    bool landscape;
    bool windowHidden;
  } kRows[] = {{false, false}, {false, true}, {true, false}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(std::to_string(row.landscape) + " " + std::to_string(row.windowHidden));
    PositionScreen screen(nullptr);
    FakeWindow window;
    window.hidden = row.windowHidden;
    screen.setMessageWindow(&window);
    UiScreenCapture& capture = screen.capture();
    capture.landscapeIcons = row.landscape;
    // Scrolling on but nothing to scroll, or something to scroll with scrolling off: no icons.
    capture.scrollEnabled = true;
    screen.update(0.1f);
    capture.scrollEnabled = false;
    capture.scrollable = true;
    screen.update(0.1f);
    EXPECT_EQ(screen.iconState(), 0);
    EXPECT_EQ(window.hidden, row.windowHidden);

    capture.scrollEnabled = true;
    screen.update(0.1f);
    EXPECT_EQ(screen.iconState(), 1);
    EXPECT_TRUE(window.hidden);
    window.hidden = false;  // the user's toggles while the icons show are not kept
    screen.update(0.1f);
    EXPECT_EQ(screen.iconState(), 1);

    // Scrolling turned off: the icons shown go out and the window's own flag comes back.
    capture.scrollEnabled = false;
    screen.update(0.1f);
    EXPECT_EQ(screen.iconState(), 0);
    EXPECT_EQ(window.hidden, row.windowHidden);
    EXPECT_EQ(screen.iconLeftRight().isShown(), !row.landscape);
    EXPECT_EQ(screen.iconUp().isShown(), row.landscape);
    EXPECT_EQ(screen.iconDown().isShown(), row.landscape);
  }
  // Without a window the icons still follow the capture.
  PositionScreen alone(nullptr);
  alone.capture().scrollEnabled = alone.capture().scrollable = true;
  alone.update(0.1f);
  EXPECT_EQ(alone.iconState(), 1);
}

// ---- over the real GUI ----

TEST_F(ScreensOnGui, EachScreenRunsItsLanguagePassesAtSetup) {
  const struct {
    const char* name;
    const char* logo;     // an image label ending in "_ja"
    const char* pc;       // an image label ending in "_pc_ja"
    const char* caption;  // a text with a caption id
  } kRows[] = {
      {"title", "title_en", "help_1_pc_en", "cap_back"},   {"save", "title_en", "help_1_pc_en", "cap_back"},
      {"load", "title_en", "help_1_pc_en", "cap_back"},    {"gallery", "title_en", "help_1_pc_en", "cap_back"},
      {"boot", "title_en", "help_1_pc_en", "cap_back"},    {"main", "title_en", "help_1_pc_en", "cap_back"},
      {"control", "title_en", "help_1_pc_en", "cap_back"}, {"backlog", "title_en", "help_1_pc_en", "cap_back"},
      {"manual", "title_ja", "help_1_pc_en", "cap_back"},  {"go_title", "title_ja", "help_1_pc_ja", "はじめる"},
      {"now_saving", "title_en", "help_1_pc_en", "はじめる"}, {"query_loading", "title_en", "help_1_pc_en", "はじめる"},
      {"option", "title_en", "help_1_pc_en", "はじめる"},  {"cgviewer", "title_ja", "help_1_pc_ja", "cap_back"},
      {"screen", "title_ja", "help_1_pc_ja", "cap_back"},
  };
  std::vector<std::string> names;
  for (const auto& row : kRows) names.emplace_back(row.name);
  GeneratedRoot root(names);
  start(root.path(), "en");
  testing::EngineInstance engine{root.data};
  fs::create_directories(root.data.root / "data" / "zpk");
  fs::copy_file(fs::path(GAME_APP_FIXTURE_DIR) / "captions" / "uistring.zpk",
                root.data.root / "data" / "zpk" / "uistring.zpk");
  UiStringTable table;
  ASSERT_TRUE(table.load());
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    UiScreen* screen = screens->openScreen(row.name, false);
    ASSERT_NE(screen, nullptr);
    GuiMenu* menu = screen->menu();
    EXPECT_EQ(std::string(nodeNamed(menu, "logo")->asImageNode()->getImageAssetId().text), row.logo);
    EXPECT_EQ(std::string(nodeNamed(menu, "pc")->asImageNode()->getImageAssetId().text), row.pc);
    EXPECT_EQ(std::string(nodeNamed(menu, "caption")->asTextNode()->getText()), row.caption);
    // The screens share the panel's layer, which the next open reads afresh.
    screens->closeScreenOf(screen);
  }
}

TEST_F(ScreensOnGui, TheFadeRunsItsSheetsAlphaAndVisibility) {
  start(fixtureRoot());
  auto* fader = dynamic_cast<FadeScreen*>(fade);
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(screens->fadeScreen(), fade);
  // The panel is bound to "FADE_0000"; the fade drives its sheet "fade".
  ASSERT_EQ(fader->panel().nodes().size(), 1u);
  EXPECT_EQ(fader->panel().nodes()[0], nodeNamed(fade->menu(), "FADE_0000"));
  GuiNode* node = nodeNamed(fade->menu(), "fade");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(fader->panel().fadePart().nodes(), std::vector<GuiNode*>{node});
  const float step = UiScreenManager::kScreenStep;

  // Duration 0 both ways: a fade-in hides the widget at once; a fade-out shows it at alpha 0 and
  // never runs.
  screens->fadeIn(0.0f, 0, 0, 0);
  EXPECT_FALSE(node->isVisible());
  EXPECT_FALSE(screens->isFading());
  screens->fadeOut(0.0f, 0, 0, 0);
  EXPECT_TRUE(node->isVisible());
  EXPECT_FLOAT_EQ(node->getAlpha(), 0.0f);
  fade->update(step);
  EXPECT_FLOAT_EQ(node->getAlpha(), 0.0f);
  EXPECT_FALSE(screens->isFading());

  // A fade-out of 0.1 s in thirtieths: the fourth step overshoots (progress not clamped), and the
  // widget stays shown.
  screens->fadeOut(0.1f, 0, 0, 0);
  EXPECT_TRUE(screens->isFading());
  const float outAlphas[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 4.0f / 3.0f};
  for (float expected : outAlphas) {
    if (!screens->isFading()) break;
    fade->update(step);
    EXPECT_NEAR(node->getAlpha(), expected, 1e-5f);
  }
  EXPECT_FALSE(screens->isFading());
  EXPECT_NEAR(node->getAlpha(), fader->elapsed() / 0.1f, 1e-5f);
  EXPECT_GT(node->getAlpha(), 1.0f - 1e-5f);
  EXPECT_TRUE(node->isVisible());

  // A fade-in started while a fade-out runs restarts from alpha 1 with elapsed 0, and hides the
  // widget when it ends (below alpha 0 when the last step overshoots).
  screens->fadeOut(1.0f, 0, 0, 0);
  fade->update(step);
  screens->fadeIn(0.1f, 0, 0, 0);
  EXPECT_FLOAT_EQ(node->getAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(fader->elapsed(), 0.0f);
  EXPECT_TRUE(fader->isFadingIn());
  EXPECT_TRUE(node->isVisible());
  int steps = 0;
  while (screens->isFading()) {
    fade->update(step);
    ++steps;
  }
  EXPECT_GE(steps, 3);
  EXPECT_LE(steps, 4);
  EXPECT_NEAR(node->getAlpha(), 1.0f - fader->elapsed() / 0.1f, 1e-5f);
  EXPECT_FALSE(node->isVisible());
}

}  // namespace
}  // namespace brisk::game
