// The demo's notices and questions as a player meets them: each opened on the game's own layouts with
// the demo's UI strings, its caption and its answers in the words of the demo's table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/uistringtable.h"
#include "menus_gui_fixture.h"
#include "nodes/textnode.h"
#include "views_layout_root.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

class DemoDialogs : public ScreensOnGui {
protected:
  void SetUp() override {
    fs::create_directories(root.data.root / "data" / "zpk");
    fs::copy_file(fs::path(DEMO_DATA_DIR) / "root" / "assets" / "data" / "zpk" / "uistring.zpk",
                  root.data.root / "data" / "zpk" / "uistring.zpk");
    ASSERT_TRUE(table.load());
    start(root.path());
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
  UiStringTable table;
};

TEST_F(DemoDialogs, EachShowsItsCaptionAndItsAnswers) {
  const struct {
    const char* screen;
    const char* caption;
    bool question;
  } kRows[] = {
      {"query_saving", "このスロットに上書きしますか？", true},
      {"query_loading", "このデータをロードしますか？", true},
      {"go_title", "タイトルに戻りますか？", true},
      {"now_saving", "セーブしています…", false},
      {"now_loading", "ロードしています…", false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.screen);
    UiScreen* screen = screens->openScreen(row.screen, true);
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i) step();
    ASSERT_NE(screen->menu(), nullptr);
    EXPECT_EQ(textOf(screen->menu(), "message", nullptr), row.caption);
    if (row.question) {
      EXPECT_EQ(textOf(screen->menu(), "ok", "label"), "はい");
      EXPECT_EQ(textOf(screen->menu(), "back", "label"), "いいえ");
    }
    screens->closeScreenOf(screen);
    step();
  }
}

}  // namespace
}  // namespace brisk::game
