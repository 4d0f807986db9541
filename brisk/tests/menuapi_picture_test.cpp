// The shipped "dialog" menu drawn for real on the software GPU: a confirm dialog at 640 x 360
// compared with its reference (each channel within 8, at most 0.5 % of the pixels off;
// QEL_UPDATE_GOLDEN=1 writes it and fails), and the system messages' words as a 1280 x 720 frame
// shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gui/core/guifontholder.h"
#include "brisk/tests/menuapi_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/text/GuiFontManager.h"

namespace brisk::fw {
namespace {

using menu::MenuApi;

constexpr uint16_t kShotWidth = 640, kShotHeight = 360;

// Draws the system dialogs' pass of the GUI over a plain background and reads the frame back.
std::vector<uint8_t> drawFrame(mk::gui::GuiManager* gui, nutmeg::testing::RealDrawLayer& target) {
  nutmeg::NmDwApi::setAttachment(nullptr);
  nutmeg::NmDwApi::clear(0xFF403020u);
  gui->draw(4, nullptr);
  gui->present(1, 0, 0, 0, 255);
  return target.frame();
}

class DialogPictureTest : public testing::MenuApiFixture {
protected:
  DialogPictureTest() : MenuApiFixture("ipagp.ttf") {}
};

// The system GUI with the game's face, IPA Gothic, whose Latin glyphs are half its size wide.
class DialogWordsTest : public testing::MenuApiFixture {
protected:
  DialogWordsTest() : MenuApiFixture("ipag.ttf") {}
};

TEST_F(DialogPictureTest, AConfirmDialog) {
  nutmeg::testing::RealDrawLayer target(kShotWidth, kShotHeight);
  gui->setScreenRect(kShotWidth, kShotHeight, 0, 0);
  ASSERT_NE(load("dialog"), nullptr);
  const int handle = MenuApi::openConfirmDialogText("データを保存しますか？\tSave the data?");
  for (int i = 0; i < 20; ++i) step();
  ASSERT_NE(MenuApi::find(handle), nullptr);
  ASSERT_EQ(MenuApi::find(handle)->state, 4);
  const std::vector<uint8_t> frame = drawFrame(gui, target);
  nutmeg::testing::expectMatchesReference(frame, kShotWidth, kShotHeight,
                                          QEL_SOURCE_ROOT + "/brisk/tests/data/screen/dialog.png");
}

// The rows of the frame's rectangle [x0, x1) x [y0, y1) that hold the text's white ink, in bands of
// neighbouring rows, each with its leftmost and rightmost inked column.
struct InkBand {
  int top = 0, bottom = 0, left = 1 << 30, right = -1;
};
std::vector<InkBand> inkBands(const std::vector<uint8_t>& frame, int width, int x0, int y0, int x1, int y1) {
  std::vector<InkBand> bands;
  bool open = false;
  for (int y = y0; y < y1; ++y) {
    InkBand row;
    row.top = row.bottom = y;
    for (int x = x0; x < x1; ++x) {
      const std::array<int, 3> p = nutmeg::testing::pixelAt(frame, uint32_t(width), x, y);
      if (std::min({p[0], p[1], p[2]}) < 160) continue;
      row.left = std::min(row.left, x);
      row.right = std::max(row.right, x);
    }
    if (row.right < 0) {
      open = false;
      continue;
    }
    if (!open) {
      bands.push_back(row);
      open = true;
      continue;
    }
    InkBand& band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, row.left);
    band.right = std::max(band.right, row.right);
  }
  return bands;
}

// A system message as the player meets it in a 1280 x 720 frame, in both languages: the text box
// ("win_comment", 820 x 180 at 230, 180, "CenterMiddle") holds the text in lines that use the box's
// width, each line's ink centred on the box and inside it, English lines ending between words; the
// buttons of the window shown carry their answers.
TEST_F(DialogWordsTest, ASystemMessageWrapsBetweenWordsWithinItsBoxCentredAndItsButtonsShowTheirAnswers) {
  constexpr int kBoxLeft = 230, kBoxTop = 180, kBoxWidth = 820, kBoxHeight = 180, kBoxCentre = kBoxLeft + kBoxWidth / 2;
  struct Button {
    const char* name;
    const char* caption;
    int left, top;  // of its 200 x 70 face
  };
  enum Kind { kMessage, kConfirm, kCode };
  const struct Row {
    const char* name;
    int language;
    Kind kind;
    const char* message;  // or the code's number
    std::vector<Button> buttons;
  } rows[] = {
      {"English message", 1, kMessage, "save_repaired", {{"btn_ok", "OK", 540, 440}}},
      // "A network error occurred. Please try again where the connection is better." with its code
      // below: 58 of its characters fill the box's width up to "conne".
      {"English code", 1, kCode, "-10001", {{"btn_ok", "OK", 540, 440}}},
      {"English confirm", 1, kConfirm, "save_repaired", {{"btn_yes", "Yes", 380, 440}, {"btn_no", "No", 700, 440}}},
      {"Japanese message", 0, kMessage, "save_repaired", {{"btn_ok", "OK", 540, 440}}},
      {"Japanese confirm", 0, kConfirm, "save_repaired", {{"btn_yes", "はい", 380, 440}, {"btn_no", "いいえ", 700, 440}}},
  };
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  mk::gui::GuiMenu* dialog = load("dialog");
  ASSERT_NE(dialog, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The menu API again over the language's string pack, the menu registered anew.
    while (MenuApi::finalize() == 0) step();
    host.language = row.language;
    MenuApi::initialize();
    onLoadedMenu(dialog);
    const nutmeg::NmQID message(row.message);
    const int handle = row.kind == kCode      ? MenuApi::openCodeDialogA(std::stoi(row.message))
                       : row.kind == kConfirm ? MenuApi::openConfirmDialog(message)
                                              : MenuApi::openMessageDialog(message);
    for (int i = 0; i < 20; ++i) step();
    ASSERT_NE(MenuApi::find(handle), nullptr);
    ASSERT_EQ(MenuApi::find(handle)->state, 4);
    const std::vector<uint8_t> frame = drawFrame(gui, target);

    // The lines as laid out: laid out again, the font manager keeps them.
    std::vector<mk::gui::TextNode*> comments;
    dialog->collect(comments, nutmeg::NmQID("win_comment"), &mk::gui::GuiObject::asTextNode);
    ASSERT_EQ(comments.size(), 1u);
    const std::string text = comments[0]->getText();
    EXPECT_EQ(text, row.kind == kCode ? MenuApi::codeText(std::stoi(row.message)) : MenuApi::systemText(message));
    comments[0]->setText(text.c_str());
    const std::vector<mk::gui::GuiFontManager::LineRecord> lines = gui->getFontHolder()->fontManager->lines;
    ASSERT_GE(lines.size(), 2u) << "the text fits no line of the box";
    if (row.language == 1) {
      // ASCII: a unit a character, a newline the first unit of the line it begins. The lines hold the
      // message's words whole and in order: cut inside one, a line would hold a piece of it.
      const std::string& laid = comments[0]->renderedText();
      const auto words = [](const std::string& from) {
        std::vector<std::string> found;
        std::istringstream in(from);
        for (std::string word; in >> word;) found.push_back(word);
        return found;
      };
      std::vector<std::string> onLines;
      size_t at = 0;
      for (const auto& line : lines) {
        const std::string shown = laid.substr(at, size_t(line.count));
        SCOPED_TRACE(shown);
        for (std::string& word : words(shown)) onLines.push_back(std::move(word));
        at += size_t(line.count);
      }
      EXPECT_EQ(at, laid.size());
      EXPECT_EQ(onLines, words(text));
    }

    // What the frame shows: as many lines of ink as laid out, inside the box, centred on it (within
    // half a glyph: "。" inks the left of its cell), and the widest using most of the box's width.
    const std::vector<InkBand> bands = inkBands(frame, kWidth, 190, kBoxTop, 1090, kBoxTop + kBoxHeight);
    ASSERT_EQ(bands.size(), lines.size());
    int widest = 0;
    for (const InkBand& band : bands) {
      SCOPED_TRACE(band.top);
      EXPECT_GE(band.left, kBoxLeft);
      EXPECT_LT(band.right, kBoxLeft + kBoxWidth);
      EXPECT_NEAR((band.left + band.right) / 2.0, double(kBoxCentre), 14.0) << band.left << " .. " << band.right;
      widest = std::max(widest, band.right - band.left + 1);
    }
    EXPECT_GT(widest, kBoxWidth * 3 / 4);

    for (const Button& button : row.buttons) {
      SCOPED_TRACE(button.name);
      std::vector<mk::gui::ButtonComponentNode*> found;
      dialog->collect(found, nutmeg::NmQID(button.name), &mk::gui::GuiObject::asButtonComponentNode);
      std::string shown = "<none>";
      for (mk::gui::ButtonComponentNode* node : found) {
        if (!node->isShownInTree()) continue;
        mk::gui::GuiNode* caption = node->findByName(nutmeg::NmQID("text"));
        if (caption != nullptr && caption->asTextNode() != nullptr) shown = caption->asTextNode()->getText();
      }
      EXPECT_EQ(shown, button.caption);
      const std::vector<InkBand> ink = inkBands(frame, kWidth, button.left, button.top, button.left + 200, button.top + 70);
      ASSERT_EQ(ink.size(), 1u) << "one line of caption on the face";
      EXPECT_NEAR((ink[0].left + ink[0].right) / 2.0, button.left + 100.0, 6.0);
    }
    MenuApi::closeDialog(handle);
    for (int i = 0; i < 30 && MenuApi::hasObjects(); ++i) step();
  }
}

}  // namespace
}  // namespace brisk::fw
