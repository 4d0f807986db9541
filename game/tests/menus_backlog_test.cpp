// The backlog: the one-line text of a message, and the backlog panel over the real GUI (the fixture
// "backlogpanel" layout: a panel with a log list of rows and a background) listing a real player's
// backlog and replaying its voices on a sound manager over the audio capture.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mkmedia/tests/soundtest_support.h"
#include "game/menus/backlogline.h"
#include "game/menus/backlogpanel.h"
#include "game/tests/menus_input_fixture.h"
#include "gui/nodes/textnode.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/script/adv_script_engine.h"
#include "game/tests/wrap_check.h"

namespace brisk::game {
namespace {

TEST(BacklogLine, SpeakerInBracketsThenTheTextOnOneLine) {
  const struct {
    const char* speaker;
    const char* text;
    const char* line;
  } rows[] = {
      {"", "", ""},
      {"澪", "この漢字、読める？", "【澪】この漢字、読める？"},
      {"", "雨が降る", "雨が降る"},
      {"", "two\\nwords", "twowords"},
      {"澪", "\\n", "【澪】"},
      {"", "a\\wb\\kc\\pd\\fe", "abcde"},
      {"", "line\\n\\nbreaks\\n", "linebreaks"},
      // A real line feed and a lone backslash are text, not codes.
      {"", "a\nb\\", "a\nb\\"},
      // The codes go first, so a code between backslash and n leaves a line break to take out.
      {"", "x\\\\kny", "xy"},
  };
  for (const auto& row : rows) EXPECT_EQ(BacklogLine::build(row.speaker, row.text), row.line) << row.text;
}

// Sound objects of a category.
int menusBacklogObjectsIn(int category) {
  struct Count : mk::sound::ISoundObjectWalker {
    int count = 0;
    void visit(std::shared_ptr<mk::sound::SoundObject>) override { ++count; }
  } walker;
  mk::sound::SoundManager::getInstance()->walkObjects(mk::sound::SoundCategory(category), &walker);
  return walker.count;
}

// Steps the sound library until none of the objects plays (at most a second); whether none does.
bool allStop(mk_test::ManualSound& sound, const std::vector<std::shared_ptr<mk::sound::SoundObject>>& voices) {
  for (int tick = 0; tick < 100; ++tick) {
    bool playing = false;
    for (const auto& voice : voices) playing = playing || voice->isPlaying();
    if (!playing) return true;
    sound.tick();
  }
  return false;
}

class BacklogOnGui : public ControlsOnGui {
protected:
  void SetUp() override {
    ControlsOnGui::SetUp();
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    first = data.write("data_spec/adv/game/voice/v001.kwd", "kwd");
    second = data.write("data_spec/adv/game/voice/v002.kwd", "kwd");
    // The voices' sound: the library's own fixture.
    for (const std::string& voice : {first, second}) sound.provider->files[voice] = mk_test::readFixture("companion.kwd");
    menu = open("backlogpanel");
    ASSERT_NE(menu, nullptr);
    panel = std::make_unique<BacklogPanel>();
    panel->setPlayer(&player);
    panel->bindInMenu(menu, "panel");
    host.target = panel.get();
  }
  void TearDown() override {
    host.target = nullptr;
    panel.reset();
    ControlsOnGui::TearDown();
  }
  void add(const std::string& speaker, const std::string& text, std::vector<std::string> voices = {}) {
    AdvBacklogRecord entry;
    entry.speaker = speaker;
    entry.text = text;
    entry.voices = std::move(voices);
    player.backlog.push_back(std::move(entry));
  }
  // Opens the panel and lets it settle.
  void openPanel() {
    ASSERT_TRUE(panel->requestOpen());
    for (int i = 0; i < 60 && !panel->isShownIdle(); ++i) frame();
    ASSERT_TRUE(panel->isShownIdle());
  }
  void closePanel() {
    panel->requestClose();
    for (int i = 0; i < 60 && !panel->isHidden(); ++i) frame();
    ASSERT_TRUE(panel->isHidden());
  }
  BacklogItem* item(int row) const { return dynamic_cast<BacklogItem*>(panel->list().itemAt(row)); }

  testing::TempDataRoot data;
  mk_test::ManualSound sound;
  AdvPlayer player;
  std::string first, second;
  mk::gui::GuiMenu* menu = nullptr;
  std::unique_ptr<BacklogPanel> panel;
};

TEST_F(BacklogOnGui, AnEmptyBacklogOpensWithoutRows) {
  EXPECT_TRUE(panel->isHidden()) << "the panel starts closed";
  openPanel();
  EXPECT_EQ(panel->list().itemCount(), 0);
  EXPECT_EQ(panel->list().currentIndex(), -1);
}

TEST_F(BacklogOnGui, RowsShowTheLinesOfTheEntriesOldestFirst) {
  add("澪", "この漢字、\\n読める？\\k");
  add("", "雨が\\n降る");
  openPanel();
  ASSERT_EQ(panel->list().itemCount(), 2);
  EXPECT_EQ(item(0)->line(), "【澪】この漢字、読める？");
  EXPECT_EQ(item(1)->line(), "雨が降る");
  // Each row's text node shows its line.
  for (int row = 0; row < 2; ++row) {
    std::vector<mk::gui::GuiNode*> texts;
    for (mk::gui::GuiNode* node : item(row)->nodes()) {
      mk::gui::GuiNode* text = node->findByName(nutmeg::NmQID("text"));
      if (text != nullptr) texts.push_back(text);
    }
    ASSERT_FALSE(texts.empty()) << row;
    EXPECT_EQ(std::string(texts[0]->asTextNode()->getText()), item(row)->line()) << row;
  }
  // Closed, the rows go.
  closePanel();
  EXPECT_EQ(panel->list().itemCount(), 0);
}

// A row's line wraps by the break segments of the language (English between words, never inside
// one; Japanese between its phrases), as the text node does it once its segment wrapping is on (the
// save page's detail shows those breaks over the game's fonts; this fixture has none to measure).
TEST_F(BacklogOnGui, ARowsLineWrapsByTheBreakSegmentsOfTheLanguage) {
  add("", testing::kLongEnglishLine);
  add("", testing::kLongJapaneseLine);
  openPanel();
  ASSERT_EQ(panel->list().itemCount(), 2);
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row == 0 ? "English" : "Japanese");
    mk::gui::GuiNode* node = nullptr;
    for (mk::gui::GuiNode* itemNode : item(row)->nodes())
      if (node == nullptr) node = itemNode->findByName(nutmeg::NmQID("text"));
    ASSERT_NE(node, nullptr);
    mk::gui::TextNode* text = node->asTextNode();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->styleFlags() & mk::gui::TextNode::kWrapping, 0);
    EXPECT_NE(text->layoutFlags() & mk::gui::TextNode::kSegmentWrap, 0);
  }
}

TEST_F(BacklogOnGui, ARowReplaysItsVoicesAndClosingStopsThemAtOnce) {
  add("澪", "はい", {first, second});
  add("", "雨", {first});
  add("", "no voice");
  openPanel();
  ASSERT_EQ(panel->list().itemCount(), 3);
  const int before = menusBacklogObjectsIn(7);
  item(0)->onClicked();
  sound.tick(5);
  ASSERT_EQ(panel->list().voices().size(), 2u);
  EXPECT_EQ(menusBacklogObjectsIn(7), before + 2) << "replays play in the replayed-voice category";
  const std::vector<std::shared_ptr<mk::sound::SoundObject>> earlier = panel->list().voices();
  for (const auto& voice : earlier) EXPECT_TRUE(voice->isPlaying());
  // Clicked again: the first replay stopped at once, the row's voices anew.
  item(0)->onClicked();
  EXPECT_TRUE(allStop(sound, earlier));
  ASSERT_EQ(panel->list().voices().size(), 2u);
  EXPECT_NE(panel->list().voices()[0], earlier[0]);
  for (const auto& voice : panel->list().voices()) EXPECT_TRUE(voice->isPlaying());
  // A row without voices stops the others and plays nothing.
  const std::vector<std::shared_ptr<mk::sound::SoundObject>> second = panel->list().voices();
  item(2)->onClicked();
  EXPECT_TRUE(panel->list().voices().empty());
  EXPECT_TRUE(allStop(sound, second));
  // Closing while a replay plays stops it at once.
  item(1)->onClicked();
  sound.tick(5);
  ASSERT_EQ(panel->list().voices().size(), 1u);
  const std::shared_ptr<mk::sound::SoundObject> playing = panel->list().voices()[0];
  EXPECT_TRUE(playing->isPlaying());
  closePanel();
  EXPECT_TRUE(panel->list().voices().empty());
  EXPECT_TRUE(allStop(sound, {playing}));
}

// While the backlog is open the player goes on (auto mode): an entry comes in and the oldest of a
// full backlog goes. The rows keep what they showed and replay what they held.
TEST_F(BacklogOnGui, EntriesChangingWhileOpenLeaveTheRowsWhole) {
  for (int i = 0; i < 100; ++i) add("", "line " + std::to_string(i), i == 0 ? std::vector<std::string>{first} : std::vector<std::string>{});
  openPanel();
  ASSERT_EQ(panel->list().itemCount(), 100);
  add("", "line 100");
  player.backlog.pop_front();
  EXPECT_EQ(item(0)->line(), "line 0");
  EXPECT_EQ(item(99)->line(), "line 99");
  item(0)->onClicked();
  EXPECT_EQ(panel->list().voices().size(), 1u);
  closePanel();
  openPanel();
  EXPECT_EQ(item(0)->line(), "line 1") << "the next opening lists the backlog as it is";
  EXPECT_EQ(item(99)->line(), "line 100");
}

}  // namespace
}  // namespace brisk::game
