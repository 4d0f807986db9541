// The demo's screens as a player meets them, in Japanese and in English: each opened on the game's own
// layouts with the demo's UI strings of that language (the Japanese table in data/zpk/, the English
// one in data/locale/en/zpk/, found as the pack finds it for the framework's language); the notices'
// and questions' captions and answers in the words of the table, and every screen's words in the one
// language: its pictures of words in that language's variant, its texts from the table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/language.h"
#include "game/app/uistringtable.h"
#include "game/tests/language_support.h"
#include "gui/menu/guimenu.h"
#include "game/tests/menus_gui_fixture.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/picturenode.h"
#include "gui/nodes/textnode.h"
#include "game/tests/views_layout_root.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

class DemoDialogs : public ScreensOnGui {
protected:
  void SetUp() override {
    for (const char* folder : {"data/zpk", "data/locale/en/zpk"}) {
      fs::create_directories(root.data.root / folder);
      fs::copy_file(fs::path(DEMO_DATA_DIR) / "root" / "assets" / folder / "uistring.zpk",
                    root.data.root / folder / "uistring.zpk");
    }
  }
  // The GUI in the language ("ja" or "en") with that language's UI strings: the framework's language
  // number 0 or 2, as the pack resolves its file by it.
  void startIn(const std::string& language) {
    stop();
    table = std::make_unique<UiStringTable>();
    const int number = language == "ja" ? 0 : 2;
    table->pack().setLanguageProvider([number] { return number; });
    ASSERT_TRUE(table->load());
    start(root.path(), language.c_str());
  }
  UiScreen* open(const char* name) {
    UiScreen* screen = screens->openScreen(name, true);
    for (int i = 0; i < 5; ++i) step();
    return screen;
  }
  // The text of the text node of that name below `under` of the screen's landscape layer.
  static std::string textOf(mk::gui::GuiMenu* menu, const char* under, const char* name) {
    mk::gui::GuiNode* node = nodeNamed(menu, under);
    if (node != nullptr && name != nullptr) node = node->findByName(nutmeg::NmQID(name));
    mk::gui::TextNode* text = node != nullptr ? node->asTextNode() : nullptr;
    return text != nullptr && text->getText() != nullptr ? text->getText() : "<none>";
  }

  testing::GameLayoutRoot root;
  testing::EngineInstance engine{root.data};
  std::unique_ptr<UiStringTable> table;
};

TEST_F(DemoDialogs, EachShowsItsCaptionAndItsAnswers) {
  const struct {
    const char* language;
    const char* screen;
    const char* caption;
    const char* yes;  // the answers of a question; null for a notice
    const char* no;
  } kRows[] = {
      {"ja", "query_saving", "このスロットに上書きしますか？", "はい", "いいえ"},
      {"ja", "query_loading", "このデータをロードしますか？", "はい", "いいえ"},
      {"ja", "go_title", "タイトルに戻りますか？", "はい", "いいえ"},
      {"ja", "now_saving", "セーブしています…", nullptr, nullptr},
      {"ja", "now_loading", "ロードしています…", nullptr, nullptr},
      {"en", "query_saving", "Overwrite this slot?", "Yes", "No"},
      {"en", "query_loading", "Load this save?", "Yes", "No"},
      {"en", "go_title", "Return to the title?", "Yes", "No"},
      {"en", "now_saving", "Saving…", nullptr, nullptr},
      {"en", "now_loading", "Loading…", nullptr, nullptr},
  };
  std::string language;
  for (const auto& row : kRows) {
    SCOPED_TRACE(std::string(row.language) + " " + row.screen);
    if (language != row.language) {
      language = row.language;
      startIn(language);
      ASSERT_FALSE(HasFatalFailure());
    }
    UiScreen* screen = open(row.screen);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->menu(), nullptr);
    EXPECT_EQ(textOf(screen->menu(), "message", nullptr), row.caption);
    if (row.yes != nullptr) {
      EXPECT_EQ(textOf(screen->menu(), "ok", "label"), row.yes);
      EXPECT_EQ(textOf(screen->menu(), "back", "label"), row.no);
    }
    screens->closeScreenOf(screen);
    step();
  }
}

// Every screen the demo shows, in each language: each picture whose label names a language shows the
// variant of the game's language, and that variant is in its layer; each text with a caption id shows
// the table's string for it; in English no text shows a Japanese character. Each screen has words
// that follow the language, pictures or captions.
TEST_F(DemoDialogs, EveryScreenShowsItsWordsInTheGamesLanguage) {
  const char* const kScreens[] = {"boot",         "title",         "gallery",  "manual",     "option",     "main",
                                  "control",      "query_saving", "query_loading", "go_title", "now_saving", "now_loading"};
  for (const std::string language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    startIn(language);
    ASSERT_FALSE(HasFatalFailure());
    const std::string own = "_" + language, other = language == "ja" ? "_en" : "_ja";
    for (const char* name : kScreens) {
      SCOPED_TRACE(name);
      UiScreen* screen = open(name);
      ASSERT_NE(screen, nullptr);
      mk::gui::GuiMenu* menu = screen->menu();
      ASSERT_NE(menu, nullptr);
      int followers = 0;
      std::vector<mk::gui::GuiPictureNode*> pictures;
      {
        std::vector<mk::gui::ImageNode*> images;
        menu->collect(images, nutmeg::NmQID(), &mk::gui::GuiObject::asImageNode);
        pictures.insert(pictures.end(), images.begin(), images.end());
        std::vector<mk::gui::NineGridNode*> frames;
        menu->collect(frames, nutmeg::NmQID(), &mk::gui::GuiObject::asNineGridNode);
        pictures.insert(pictures.end(), frames.begin(), frames.end());
      }
      for (mk::gui::GuiPictureNode* picture : pictures) {
        const std::string label = picture->assetId().text;
        if (!label.ends_with(own) && !label.ends_with(other)) continue;
        ++followers;
        EXPECT_TRUE(label.ends_with(own)) << label;
        EXPECT_NE(picture->imageAsset(), nullptr) << label;
      }
      std::vector<mk::gui::TextNode*> texts;
      menu->collect(texts, nutmeg::NmQID(), &mk::gui::GuiObject::asTextNode);
      for (mk::gui::TextNode* text : texts) {
        const std::string shown = text->getText() != nullptr ? text->getText() : "";
        const nutmeg::NmQID* caption = text->getBindDirect();
        if (caption != nullptr && !caption->isEmpty()) {
          ++followers;
          const char* string = captionText(caption->text);
          ASSERT_NE(string, nullptr) << caption->text;
          EXPECT_NE(std::string(string), "") << caption->text;
          EXPECT_EQ(shown, string) << caption->text;
        }
        if (language == "en") {
          EXPECT_FALSE(testing::holdsJapanese(shown)) << shown;
        }
      }
      EXPECT_GT(followers, 0);
      screens->closeScreenOf(screen);
      step();
    }
  }
}

}  // namespace
}  // namespace brisk::game
