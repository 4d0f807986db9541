// The demo in one language from its first page to its second scene, as a new user meets it: the real
// program run in this process from a fresh start under the user's locale (LANG), the title's "new"
// chosen, the first page read, then skip mode on, the first answer taken, up to demo02's first page.
// A Japanese system plays all of it in Japanese, any other in English.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "game/app/gameapplication.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "game/tests/language_support.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

constexpr int kWidth = kUnseenWindowWidth, kHeight = kUnseenWindowHeight;

// What a play under the locale showed: every page's speaker and text by its script and line, the
// choices' words and the lines shown with them.
struct Shown {
  struct Page {
    std::string script;
    int line = 0;
    std::string speaker, text;
  };
  std::vector<Page> pages;
  std::vector<std::string> choices, withChoices;
  bool reachedDemo02 = false;

  const Page* find(const char* script, int line) const {
    for (const Page& page : pages)
      if (page.script == script && page.line == line) return &page;
    return nullptr;
  }
};

Shown playUnder(const char* locale) {
  FreshStart start(locale);
  start.prepare(kWidth, kHeight);
  Shown shown;
  if (::testing::Test::HasFatalFailure()) return shown;
  // The game registers as the program's application.
  EXPECT_EQ(fw::getApplication(), &Application::instance());
  std::atomic<bool> done{false};
  testing::DemoStartDirector director(kWidth, kHeight, [&](AdventureView& view) {
    AdvPlayer& player = *view.player();
    for (const AdvMessageLine& line : player.getMessageLines()) {
      if (line.message == nullptr || line.message->script == nullptr) continue;
      const std::string script = line.message->script->name;
      if (shown.find(script.c_str(), line.message->line) == nullptr)
        shown.pages.push_back({script, line.message->line, line.speaker, line.text});
      if (script == "demo/scr/demo02.xml") {
        shown.reachedDemo02 = true;
        done = true;
      }
    }
    // Past the first page the play is skipped through; the choice takes the first answer.
    if (!shown.pages.empty() && !player.isSkipMode()) player.setSkipMode(true);
    if (player.isBranchChosen() && shown.choices.empty()) {
      for (const AdvBranchRecord& record : player.getBranchRecords()) shown.choices.push_back(record.text);
      for (const AdvMessageLine& line : player.getMessageLines()) shown.withChoices.push_back(line.text);
      player.setSelectedBranch(0);
    }
  });
  EXPECT_EQ(director.run("demo02 was reached; the main frame's finalise never finished", "demo02 was never reached",
                         [&done] { return done.load(); }),
            fw::kExitOk);
  return shown;
}

TEST(DemoLanguage, AJapaneseSystemPlaysTheDemoInJapaneseAndAnyOtherInEnglish) {
  const struct {
    const char* locale;
    bool japanese;
    const char* firstSpeaker;
    const char* firstText;  // the first page's opening words
    std::vector<std::string> choices;
    const char* question;  // the page that stays while the choices show
    const char* demo02Speaker;
    const char* demo02Text;
  } rows[] = {
      {"C.UTF-8", false, "Mio", "Can you read the title?", {"Wait here", "Look for an umbrella", "Run home"},
       "So, what shall we do?", "Ren", "The rain has stopped."},
      {"ja_JP.UTF-8", true, "澪", "この漢字、読める？", {"ここで待つ", "傘を探す", "走って帰る"}, "それで、どうする？",
       "蓮", "雨が上がった。"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.locale);
    const Shown shown = playUnder(row.locale);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(shown.reachedDemo02);
    const Shown::Page* first = shown.find("demo/scr/demo01.xml", 13);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->speaker, row.firstSpeaker);
    EXPECT_EQ(first->text.rfind(row.firstText, 0), 0u) << first->text;
    EXPECT_EQ(shown.choices, row.choices);
    EXPECT_EQ(shown.withChoices, std::vector<std::string>{row.question});
    const Shown::Page* demo02 = shown.find("demo/scr/demo02.xml", 9);
    ASSERT_NE(demo02, nullptr);
    EXPECT_EQ(demo02->speaker, row.demo02Speaker);
    EXPECT_EQ(demo02->text, row.demo02Text);
    // Every page and answer on the way in the one language: the English play shows no Japanese
    // character, the Japanese one no page without.
    for (const Shown::Page& page : shown.pages) {
      SCOPED_TRACE(page.script + ":" + std::to_string(page.line));
      EXPECT_EQ(testing::holdsJapanese(page.speaker), row.japanese) << page.speaker;
      EXPECT_EQ(testing::holdsJapanese(page.text), row.japanese) << page.text;
    }
    for (const std::string& choice : shown.choices) EXPECT_EQ(testing::holdsJapanese(choice), row.japanese) << choice;
  }
}

}  // namespace
}  // namespace brisk::game
