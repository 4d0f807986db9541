// The text-entry dialog as drawn: its face, the field with the selected initial text in the "Common"
// font, and after typing the text without a selection and a caret after it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "gui/tests/nmdw_fixture.h"
#include "platform/window/text_entry.h"
#include "platform/window/window.h"
#include "gui/tests/text_node_fixture.h"

namespace mk::gui {
namespace {

using nutmeg::testing::kTargetHeight;
using nutmeg::testing::kTargetWidth;

class GuiTextInputPictureTest : public ::testing::Test, public testing::TextNodeFixture {
protected:
  void SetUp() override {
    fonts()->addFontFromMemory(nutmeg::NmQID("Common"), reinterpret_cast<const uint8_t*>(face.data()),
                               int32_t(face.size()));
    manager->setScreenRect(kTargetWidth, kTargetHeight, 0, 0);
    ASSERT_TRUE(platform::window::acquireVideo());
    window = platform::window::Window::create(platform::window::WindowDesc{});
    ASSERT_NE(window, nullptr);
    mk::gui::testing::setTextInputDpi(72.0f, 72.0f);  // 225 x 75 pixels: inside the 256 x 144 target
  }
  void TearDown() override {
    host.reset();
    mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
    window.reset();
    platform::window::releaseVideo();
  }
  std::vector<uint8_t> drawn() {
    nutmeg::NmDwApi::clear(0xFF808080u);
    host->dialog()->draw(manager);
    return layer3d.frame();
  }
  // How many pixels of the field's inside are within `tolerance` of the colour in each channel.
  int count(const std::vector<uint8_t>& rgba, std::array<int, 3> color, int tolerance = 24) const {
    const GuiTextInputDialog::Layout l = host->dialog()->layout();
    int n = 0;
    for (int y = l.field[1] + 2; y < l.field[1] + l.field[3] - 2; ++y)
      for (int x = l.field[0] + 2; x < l.field[0] + l.field[2] - 2; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kTargetWidth + size_t(x)) * 4];
        if (std::abs(p[0] - color[0]) <= tolerance && std::abs(p[1] - color[1]) <= tolerance &&
            std::abs(p[2] - color[2]) <= tolerance)
          ++n;
      }
    return n;
  }

  nutmeg::testing::RealDrawLayer layer3d;
  std::unique_ptr<platform::window::Window> window;
  std::unique_ptr<GuiTextInputHost> host;
};

TEST_F(GuiTextInputPictureTest, SelectedInitialTextThenTypedText) {
  host = std::make_unique<GuiTextInputHost>();
  ASSERT_TRUE(host->open("名前です", "Name", 8, {}));
  const GuiTextInputDialog::Layout l = host->dialog()->layout();
  EXPECT_EQ((std::array<int32_t, 4>{l.dialog[0], l.dialog[1], l.dialog[2], l.dialog[3]}),
            (std::array<int32_t, 4>{15, 34, 225, 75}));
  std::vector<uint8_t> frame = drawn();
  const uint8_t* face = &frame[(size_t(l.dialog[1] + 70) * kTargetWidth + size_t(l.dialog[0] + 5)) * 4];
  EXPECT_EQ((std::array<int, 3>{face[0], face[1], face[2]}), (std::array<int, 3>{0xF0, 0xF0, 0xF0}));
  const std::array<int, 3> selection{0xA8, 0xD8, 0xFF}, ink{0, 0, 0};
  EXPECT_GT(count(frame, selection), 100) << "the initial text is shown selected";
  // The caret is one column of the field's inner height (11 pixels); the rest is the glyphs' ink.
  EXPECT_GT(count(frame, ink, 100), 40) << "the glyphs are drawn over the selection";

  platform::window::TextEntryEvent typed;
  typed.text = "ab";
  host->dialog()->handle(typed);
  frame = drawn();
  EXPECT_EQ(count(frame, selection), 0) << "typing replaced the selection";
  EXPECT_GT(count(frame, ink, 100), 20);
  EXPECT_EQ(host->dialog()->shownText(), "ab");
}

}  // namespace
}  // namespace mk::gui
