// The game's layouts (data/layouts and the generated message window) loaded by the real GUI with the
// game's screen controllers: the fader, the boot cards, the title's widgets and the message window's
// layout sets, backlog, controls and scene list, and the generated save and load screens.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "brisk/fw/platform/tov/platformapi.h"
#include "game/menus/gamescreen.h"
#include "game/tests/menus_gui_fixture.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nodes/textnode.h"
#include "gui/input/guitouchmanager.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/tests/views_layout_root.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "game/tests/wrap_check.h"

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

// The title fitted to windows from 4:3 to 8:3: up to 16:9 the layout covers the window, centred, and
// loses its sides evenly; beyond 16:9 it is limited to 16:9, shown whole and centred between bars.
// The version at the lower right is inside the window and the drawn layout at each size.
TEST_F(GameLayouts, TheTitleFitsWindowsFromFourThreeToEightThree) {
  const struct Row {
    const char* what;
    int width, height;
    float scale;
    std::array<float, 4> layout;  // the drawn layout's rectangle on the screen
  } rows[] = {
      {"4:3", 960, 720, 1.0f, {-160, 0, 1120, 720}},
      {"16:10", 1280, 800, 800.0f / 720.0f, {-71.1f, 0, 1351.1f, 800}},
      {"16:9", 1280, 720, 1.0f, {0, 0, 1280, 720}},
      {"the first window, 1280 x 750", 1280, 750, 750.0f / 720.0f, {-26.7f, 0, 1306.7f, 750}},
      {"2:1", 1200, 600, 1067.0f / 1280.0f, {66.5f, 0, 1133.5f, 600}},
      {"8:3", 1600, 600, 1067.0f / 1280.0f, {266.5f, 0, 1333.5f, 600}},
  };
  start(root.path());
  auto* title = static_cast<TitleScreen*>(open("title")->asTitleScreen());
  ASSERT_NE(title, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    screens->getGuiManager()->setScreenRect(row.width, row.height, 0, 0);
    step();
    step();  // the nodes' bounds follow the fit a frame later
    mk::gui::GuiLayer* layer = title->menu()->currentLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_NEAR(layer->fitScale, row.scale, 0.001f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(layer->visibleBounds[size_t(i)], row.layout[size_t(i)], 1.0f) << i;
    mk::gui::GuiNode* version = nodeNamed(title->menu(), "_ver");
    ASSERT_NE(version, nullptr);
    // Its screen bounds: the design's 800, 680 to 1100, 708 through the fit.
    const std::array<float, 4> box = *version->getBounds();
    EXPECT_NEAR(box[2], row.layout[0] + 1100.0f * row.scale, 1.0f);
    EXPECT_NEAR(box[3], 708.0f * row.scale, 1.0f);
    EXPECT_GE(box[0], std::max(0.0f, row.layout[0]));
    EXPECT_LE(box[2], std::min(float(row.width), row.layout[2]));
    EXPECT_LE(box[3], float(row.height));
  }
}

// At 4:3, which loses an eighth of the layouts' width at each side, the gallery keeps its heading and
// its back button whole.
TEST_F(GameLayouts, AtFourThreeTheGalleryKeepsItsHeadingAndBackButtonWhole) {
  start(root.path());
  UiScreen* gallery = open("gallery");
  ASSERT_NE(gallery, nullptr);
  screens->getGuiManager()->setScreenRect(960, 720, 0, 0);
  step();
  step();  // the nodes' bounds follow the fit a frame later
  for (const char* name : {"heading", "back"}) {
    SCOPED_TRACE(name);
    mk::gui::GuiNode* node = nodeNamed(gallery->menu(), name);
    ASSERT_NE(node, nullptr);
    const mk::gui::GuiLayer* layer = gallery->menu()->currentLayer();
    ASSERT_NE(layer, nullptr);
    // The layout's left edge lies 160 px left of the window; the node's screen bounds are inside it.
    EXPECT_NEAR(layer->visibleBounds[0], -160.0f, 1.0f);
    const std::array<float, 4> box = *node->getBounds();
    EXPECT_GE(box[0], 0.0f);
    EXPECT_LE(box[2], 960.0f);
    EXPECT_LE(box[3], 720.0f);
  }
}

// The options and the manual are pages over other pages (the title, the options): each lays an
// opaque backdrop over the whole layout first, so nothing of the page under it shows through.
TEST_F(GameLayouts, TheOptionsAndTheManualLayAnOpaqueBackdropOverTheWholeLayout) {
  start(root.path());
  for (const char* name : {"option", "manual"}) {
    SCOPED_TRACE(name);
    UiScreen* screen = open(name);
    ASSERT_NE(screen, nullptr);
    mk::gui::GuiNode* bg = nodeNamed(screen->menu(), "bg");
    ASSERT_NE(bg, nullptr);
    float w = 0, h = 0;
    bg->getSize(w, h);
    EXPECT_EQ(w, 1280.0f);
    EXPECT_EQ(h, 720.0f);
    const std::string picture = root.path() + "/textures/" + assetOf(bg) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, picture.c_str())) << picture;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    size_t seeThrough = 0;
    for (size_t i = 3; i < rgba.size(); i += 4) seeThrough += rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u) << "pixels of " << picture << " that let the page under it show";
    screens->closeScreenOf(screen);
    step();
  }
}

// The save page's detail of a slot wraps the saved page's words only between the break segments of
// the language: English between words, never inside one, and Japanese between its phrases.
TEST_F(GameLayouts, TheSavePagesDetailWrapsBetweenWordsAndPhrases) {
  start(root.path());
  UiScreen* screen = open("save");
  ASSERT_NE(screen, nullptr);
  const std::vector<mk::gui::GuiNode*> texts = screen->findNodesByName("text");
  ASSERT_FALSE(texts.empty());
  mk::gui::TextNode* text = texts.front()->asTextNode();
  ASSERT_NE(text, nullptr);
  for (const char* line : {testing::kLongEnglishLine, testing::kLongJapaneseLine}) {
    SCOPED_TRACE(line);
    text->setText(line);
    EXPECT_TRUE(testing::wrapsBetweenSegments(*text));
  }
}

// The manual tells the keys as play takes them, in both languages of its pictures' words: Space and
// Escape hide the message window (only on a menu page does Escape go back), Right or a right click
// open the system menu, Left or the wheel the backlog, Down the playback controls, and each of the
// three closes by a click on its background or a swipe back towards its edge; no line says that
// Escape opens a menu.
TEST_F(GameLayouts, TheManualTellsHowThePanelsOpenAndClose) {
  start(root.path());
  UiScreen* manual = open("manual");
  ASSERT_NE(manual, nullptr);
  // The words of each picture label: Japanese, English.
  std::map<std::string, std::pair<std::string, std::string>> words;
  {
    std::ifstream in(QEL_SOURCE_ROOT + "/data/layouts/words.txt");
    ASSERT_TRUE(in.good());
    for (std::string row; std::getline(in, row);) {
      if (row.empty() || row[0] == '#') continue;
      std::vector<std::string> cells;
      for (size_t from = 0, to; from <= row.size(); from = to + 1) {
        to = row.find('|', from);
        if (to == std::string::npos) to = row.size();
        cells.push_back(row.substr(from, to - from));
      }
      if (cells.size() == 8) words[cells[0]] = {cells[6], cells[7]};
    }
  }
  std::vector<std::string> japanese, english;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "line" + std::to_string(i);
    const std::vector<mk::gui::GuiNode*> nodes = manual->findNodesByName(name.c_str());
    ASSERT_EQ(nodes.size(), 1u) << name;
    std::string label = assetOf(nodes[0]);
    ASSERT_GT(label.size(), 3u) << name;
    label.resize(label.size() - 3);  // the language's "_ja" or "_en"
    ASSERT_EQ(words.count(label), 1u) << label;
    japanese.push_back(words[label].first);
    english.push_back(words[label].second);
  }
  const auto told = [](const std::vector<std::string>& lines, const char* phrase) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(phrase) != std::string::npos; });
  };
  const struct {
    const char* what;
    const char* japanese;
    const char* english;
  } rows[] = {
      {"advancing", "クリック・Enter：文章を進める", "Click or Enter: go on"},
      {"hiding the window", "Space・Escape：ウィンドウを隠す", "Space or Escape: hide the window"},
      {"the system menu", "→・右クリック：メニュー", "→ or right click: menu"},
      {"the backlog", "←・ホイール：履歴", "← or wheel: log"},
      {"the playback controls", "↓：オート・スキップ", "↓: auto and skip"},
      {"closing a panel", "余白のクリックか、来た方へ払うと閉じる", "close by a click on their empty part or a swipe back"},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(told(japanese, row.japanese)) << row.what;
    EXPECT_TRUE(told(english, row.english)) << row.what;
  }
  EXPECT_FALSE(told(japanese, "メニューを開く"));
  EXPECT_FALSE(told(english, "open the menu"));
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

// The message window over the generated layout with a player, for the rows below: a page is put in
// the player's lines and begun as the player begins it.
class GeneratedMessageWindow : public GameLayouts {
protected:
  void SetUp() override {
    start(root.path());
    window = dynamic_cast<AdvMessageWindow*>(open("adv_msg_wnd"));
    ASSERT_NE(window, nullptr);
    window->layout();
    ASSERT_EQ(window->layoutSets.size(), 2u);
    set = &window->layoutSets[1];
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
  }
  void TearDown() override {
    player.setMessageListener(nullptr);
    GameLayouts::TearDown();
  }
  void page(const std::string& text, const std::string& speaker = "", const std::string& ruby = "") {
    AdvMessageSegment segment;
    segment.colour = {255, 255, 255, 255};
    segment.colour2 = {127, 127, 127, 255};
    segment.speaker = speaker;
    segment.text = segment.source = text;
    segment.ruby = ruby;
    player.messageTotalTime = 0;  // shown whole
    player.messageWindowVisible = true;
    window->presenter->begin(&player);
    player.messageLines = {segment};
    window->presenter->setWait(true);
  }
  // Window updates of a tenth of a second (the fades settle within two).
  void run(int updates) {
    for (int i = 0; i < updates; ++i) {
      window->update(&player, 0.1f);
      step();
    }
  }
  static std::array<float, 2> screenPosition(mk::gui::GuiNode* node) {
    std::array<float, 2> at{};
    for (; node != nullptr; node = node->getParent()) {
      float x = 0, y = 0;
      node->getPosition(x, y);
      at[0] += x;
      at[1] += y;
    }
    return at;
  }

  AdvMessageWindow* window = nullptr;
  AdvMessageLayoutSet* set = nullptr;
  AdvPlayer player;
};

// The speaker's tag is part of the text it names: shown with a page, it moves with the text and
// goes with it when the page's lines are gone (a question advanced), not left standing alone.
TEST_F(GeneratedMessageWindow, TheSpeakersTagGoesWithItsText) {
  page("それで、どうする？", "澪");
  run(3);
  ASSERT_TRUE(set->singleLines[0]->isVisibleInTree());
  EXPECT_TRUE(set->singleSpeaker->isVisibleInTree());
  EXPECT_EQ(std::string(AdvTextNode::textComponent(set->singleSpeaker)->getText()), "澪");
  // Above the text's first line, however many lines the text has.
  for (const char* text : {"それで、どうする？", "一行目\\n二行目\\n三行目"}) {
    SCOPED_TRACE(text);
    page(text, "澪");
    run(3);
    const float tagBottom = screenPosition(set->singleSpeaker)[1] + 44.0f;
    EXPECT_LE(tagBottom, screenPosition(set->singleLines[0])[1]);
    EXPECT_GT(tagBottom, screenPosition(set->singleLines[0])[1] - 20.0f);
  }
  player.messageLines.clear();
  run(3);
  EXPECT_FALSE(set->singleLines[0]->isVisibleInTree());
  EXPECT_FALSE(set->singleSpeaker->isVisibleInTree()) << "the tag outlived its text";
}

// The box stays while pages come and go (between two pages, through a replay), and goes with its
// text only once the scenario hides the window (the credits' "message_hide"); the next message
// brings it back at once.
TEST_F(GeneratedMessageWindow, TheBoxGoesOnlyWhenTheScenarioHidesTheWindow) {
  ASSERT_NE(set->fullWindow, nullptr);
  const auto boxAlpha = [&] { return set->fullWindow->getAlpha(); };
  page("雨が上がった。", "蓮");
  run(3);
  EXPECT_FLOAT_EQ(boxAlpha(), 1.0f);
  player.messageLines.clear();
  player.messageWindowVisible = false;  // a replay's page, not shown yet
  run(3);
  EXPECT_FLOAT_EQ(boxAlpha(), 1.0f) << "the box left with a page";
  player.CommandMessageHide(nullptr, nullptr);
  run(3);
  EXPECT_FLOAT_EQ(boxAlpha(), 0.0f) << "the hidden window's box stays";
  EXPECT_FALSE(set->singleLines[0]->isVisibleInTree());
  player.CommandMessageShow(nullptr, nullptr);
  run(1);
  EXPECT_FLOAT_EQ(boxAlpha(), 1.0f);
}

// The choice buttons light up under the pointer, as a button shows its hover ("over_start"), and
// return to their normal look when it leaves; a press darkens them.
TEST_F(GeneratedMessageWindow, AChoiceLightsUpUnderThePointer) {
  // The player waits at its branch with three records.
  for (const char* label : {"ここで待つ", "傘を探す", "走って帰る"}) player.addBranchRecord(label, label);
  player.branchChosen = true;
  run(1);
  ASSERT_TRUE(set->branches[0]->isVisibleInTree());
  mk::gui::GuiNode* frame = set->branches[0]->findByName(nutmeg::NmQID("frame"));
  ASSERT_NE(frame, nullptr);
  const auto look = [&] {
    float r = 0, g = 0, b = 0, mr = 0, mg = 0, mb = 0;
    frame->getAddColor(r, g, b);
    frame->getMulColor(mr, mg, mb);
    return std::array<float, 6>{r, g, b, mr, mg, mb};
  };
  const auto normal = look();
  // The first of three buttons 60 high stands 90 above the branch root's centre.
  const auto at = screenPosition(set->branches[0]);
  const auto pointer = [&](int32_t x, int32_t y, int32_t kind) {
    const mk::gui::GuiInputEvent event{x, y, 0, kind};
    screens->getGuiManager()->getTouchManager()->setTouch(&event, 1);
    step();
    step();
  };
  pointer(int32_t(at[0]) + 300, int32_t(at[1]) + 30, 7);
  const auto hovered = look();
  EXPECT_NE(hovered, normal) << "no hover look";
  EXPECT_GT(hovered[2], normal[2]) << "brighter";
  pointer(20, 20, 7);
  EXPECT_EQ(look(), normal);
  pointer(int32_t(at[0]) + 300, int32_t(at[1]) + 30, 7);
  pointer(int32_t(at[0]) + 300, int32_t(at[1]) + 30, mk::gui::kGuiTouchBegan);
  EXPECT_LT(look()[3], normal[3]) << "held: darker";
}

// Where the demo's text stands in landscape: demo01's message box, read as the player reads it, is the
// command's default box (its four values are the defaults), so no box is set and the text anchors to
// the layout's own: under the default layout mode (785) its last line ends at the single root's
// design place plus the ruby band, inside the frame drawn at the bottom (the placement shown), and
// the text grows upwards from there. The first line of a one-line page, and of a three-line page.
TEST_F(GeneratedMessageWindow, TheDemosTextEndsAtTheBottomOfTheDrawnFrameAndGrowsUpwards) {
  std::ifstream in(std::string(QEL_SOURCE_ROOT) + "/data/data_spec/adv/demo/scr/demo01.xml", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<ScenarioCommand> root = player.scriptEngine->loadScript("demo/scr/demo01.xml", script.c_str());
  ASSERT_NE(root, nullptr);
  for (ScenarioCommand* node = root.get(); node != nullptr; node = node->nextInDocument()) {
    const std::string name = node->getName();
    if (name != "message_box" && name != "message_layout") continue;
    node->readParameters();
    adv_call::Command record{node};
    if (name == "message_box") player.CommandMessageBox(node, &record);
    if (name == "message_layout") player.CommandMessageLayout(node, &record);
  }
  EXPECT_FALSE(player.messageBox) << "demo01's box is the default one";
  EXPECT_EQ(player.messageLayout, 785);

  mk::gui::GuiNode* drawn = set->fullWindow->findByName(nutmeg::NmQID("frame"));
  ASSERT_NE(drawn, nullptr);
  const float frameTop = screenPosition(drawn)[1];
  float frameWidth = 0, frameHeight = 0;
  drawn->getSize(frameWidth, frameHeight);
  const float lineHeight = AdvTextNode::measure(*window->widthCache,
                                                AdvTextNode::textComponent(set->singleLines[0]), "雨宿り")[1];
  // The layout's single root stands at y 676, its ruby band 14 high: the text ends at 690.
  const float textEnd = set->singleRootPosition[1] + set->singleRubyPosition[1];
  EXPECT_EQ(textEnd, 690.0f);
  EXPECT_EQ(lineHeight, 36.0f);
  const struct {
    const char* text;
    const char* ruby;
    float firstLineTop;
  } rows[] = {{"この漢字、読める？古い本の表紙に書いてあるの。", "漢字:かんじ", 654.0f},
              {"雨宿りの本だね。\\n外はまだ降ってる。\\n傘なら玄関にあったはず。", "", 582.0f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    page(row.text, "澪", row.ruby);
    run(3);
    // The bottom placement is the box drawn.
    EXPECT_TRUE(set->fullWindow->isVisibleInTree());
    EXPECT_FALSE(set->fullWindowTop->isVisibleInTree());
    std::vector<mk::gui::GuiNode*> shown;
    for (mk::gui::GuiNode* line : set->singleLines)
      if (line->isVisibleInTree()) shown.push_back(line);
    ASSERT_FALSE(shown.empty());
    // The first line's glyphs are drawn from its node's top left, one line high.
    const float firstTop = screenPosition(shown.front())[1];
    EXPECT_FLOAT_EQ(firstTop, row.firstLineTop);
    EXPECT_FLOAT_EQ(screenPosition(shown.back())[1] + lineHeight, textEnd);
    EXPECT_GE(firstTop, frameTop);
    EXPECT_LE(textEnd, frameTop + frameHeight);
    EXPECT_GE(screenPosition(shown.front())[0], screenPosition(drawn)[0]);
  }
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

// Each of the two pages says which it is, a heading above its list in the game's language
// ("s_save_ja" or "s_load_ja"; in English their "_en" pictures), and the count of used slots stands
// against the slash before the slots: "0/50", no gap where a second figure would go.
TEST_F(GameLayouts, TheSlotPagesNameThemselvesAndTheirCountStandsAgainstTheSlash) {
  start(root.path());
  for (const bool load : {false, true}) {
    SCOPED_TRACE(load ? "load" : "save");
    UiScreen* screen = open(load ? "load" : "save");
    ASSERT_NE(screen, nullptr);
    const std::vector<mk::gui::GuiNode*> headings = screen->findNodesByName("heading");
    ASSERT_EQ(headings.size(), 2u);
    for (mk::gui::GuiNode* heading : headings) EXPECT_EQ(assetOf(heading), load ? "s_load_ja" : "s_save_ja");
    const std::vector<mk::gui::GuiNode*> counts = screen->findNodesByName("count");
    const std::vector<mk::gui::GuiNode*> slashes = screen->findNodesByName("slash");
    const std::vector<mk::gui::GuiNode*> maxes = screen->findNodesByName("max");
    ASSERT_EQ(counts.size(), 2u);
    ASSERT_EQ(slashes.size(), 2u);
    ASSERT_EQ(maxes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      mk::gui::NumericalNode* count = counts[i]->asNumericalNode();
      mk::gui::NumericalNode* max = maxes[i]->asNumericalNode();
      ASSERT_TRUE(count && max);
      count->setInteger(0);
      float countX = 0, maxX = 0, y = 0, slashX = 0, slashY = 0, slashW = 0, slashH = 0;
      count->getTextOrigin(countX, y);
      max->getTextOrigin(maxX, y);
      slashes[i]->getPosition(slashX, slashY);
      slashes[i]->getSize(slashW, slashH);
      // One figure 20 wide: it ends within 4 of the slash, as the slots begin within 4 after it.
      EXPECT_NEAR(countX + 20.0f, slashX, 4.0f) << "the count stands apart from the slash";
      EXPECT_NEAR(maxX, slashX + slashW, 4.0f);
    }
    screens->closeScreenOf(screen);
  }
}

}  // namespace
}  // namespace brisk::game
