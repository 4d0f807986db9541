// The manager's debug-text overlay (its lines, their limit, drawing them at the lower right) and the
// manager's dump of its bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/guidebugtext.h"
#include "gui/core/guimanager.h"
#include "gui/tests/menu_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "qel_build_paths.h"
#include "gui/tests/text_node_fixture.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// Gives the overlay what it needs to print: a font under the label it asks for and a screen size
// to place its lines by.
class GuiDebugTextTest : public ::testing::Test, public testing::TextNodeFixture {
protected:
  GuiDebugTextTest() {
    // The overlay prints in the font labelled "Common".
    fonts()->addFontFromMemory(NmQID("Common"), reinterpret_cast<const uint8_t*>(face.data()), int32_t(face.size()));
    manager->setScreenRect(nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight, 0, 0);
  }
  GuiDebugText& overlay() const { return *manager->getDebugText(); }
};

TEST_F(GuiDebugTextTest, LinesAreAddedOnlyWhileEnabledAndWithPixels) {
  const GuiColor white = manager->getDebugTextColor();
  EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
  // Text printed while the overlay is off is dropped, not kept for later; the count still starts
  // at 0 once it is enabled.
  manager->printDebugText(white, "disabled %d", 1);
  EXPECT_EQ(overlay().count, 0);
  manager->setDebugTextEnabled(1);
  manager->printDebugText(GuiColor{1.0f, 0.0f, 0.0f, 0.5f}, "line %d of %s", 1, "two");
  // An empty string leaves nothing to make a texture from, so it must not use up a line; the count
  // stays at 1.
  manager->printDebugText(white, "%s", "");  // renders no pixels
  ASSERT_EQ(overlay().count, 1);
  ASSERT_EQ(overlay().lines.size(), 1u);
  EXPECT_EQ(overlay().lines[0].color, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
  // Rendered 24 pixels high.
  EXPECT_GE(overlay().lines[0].texture->height(), 24);
  // Disabling empties the overlay; enabling again starts from nothing.
  manager->setDebugTextEnabled(0);
  EXPECT_EQ(overlay().count, 0);
  manager->setDebugTextEnabled(1);
  EXPECT_EQ(overlay().count, 0);
  manager->printDebugText(white, "again");
  EXPECT_EQ(overlay().count, 1);
  // Clears the lines while the overlay stays enabled, the other way to empty it besides switching
  // it off.
  manager->clearDebugText();
  EXPECT_EQ(overlay().count, 0);
  EXPECT_TRUE(overlay().lines.empty());
}

TEST_F(GuiDebugTextTest, TheFortyFirstLinePushesTheFirstOut) {
  manager->setDebugTextEnabled(1);
  for (int i = 0; i < 40; ++i) manager->printDebugText(GuiColor{}, "line %d", i);
  ASSERT_EQ(overlay().count, 40);
  const nutmeg::dw::NmTexture* second = overlay().lines[1].texture.get();
  manager->printDebugText(GuiColor{}, "line %d", 40);
  EXPECT_EQ(overlay().count, 40);
  EXPECT_EQ(overlay().lines.size(), 40u);
  EXPECT_EQ(overlay().lines.front().texture.get(), second);
}

// The result tells only whether a font holder was given: null gives 0, while an unknown font gives
// 1 and still adds no line. A caller that needs to know whether a line was added has to look at
// count.
TEST_F(GuiDebugTextTest, AddingALineNeedsAFontHolder) {
  const float white[4] = {1, 1, 1, 1};
  GuiDebugText text;
  // This overlay does not belong to the manager, so it gets its screen size by hand.
  text.setScreen(256, 144);
  EXPECT_EQ(text.addLine(nullptr, "Common", white, "no holder"), 0);
  EXPECT_EQ(text.count, 0);
  EXPECT_EQ(text.addLine(manager->getFontHolder(), "Missing", white, "no such font"), 1);
  EXPECT_EQ(text.count, 0);
  EXPECT_EQ(text.addLine(manager->getFontHolder(), "Common", white, "shown"), 1);
  EXPECT_EQ(text.count, 1);
}

// The lines stacked up to 90 % of the screen's height, right-aligned at 90 % of its width, each in its
// colour over a dark clear colour.
TEST_F(GuiDebugTextTest, LinesDrawAtTheLowerRight) {
  const float w = float(nutmeg::testing::kTargetWidth), h = float(nutmeg::testing::kTargetHeight);
  // Maps pixels with the origin at the top left to clip space: x becomes 2x/w - 1 and y becomes 1
  // - 2y/h, so (0, 0) lands at (-1, 1) and (w, h) at (1, -1).
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  nutmeg::NmDwApi::clear(0xFF503010u);
  nutmeg::NmDwApi::setViewport(0, 0, int32_t(w), int32_t(h));
  nutmeg::NmDwApi::setViewProjection(projection);
  // Alpha blending lets the soft glyph edges and the line with alpha 0.6 mix with the clear
  // colour; without it the reference picture could not match.
  nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  nutmeg::NmDwApi::setDepthState(false, false);
  nutmeg::NmDwApi::setCullMode(0);
  manager->setDebugTextEnabled(1);
  manager->printDebugText(GuiColor{}, "%s", "wait");
  manager->printDebugText(GuiColor{1.0f, 0.3f, 0.3f, 1.0f}, "エラー %d", 3);
  manager->printDebugText(GuiColor{0.4f, 1.0f, 0.4f, 0.6f}, "ok");
  overlay().draw();
  nutmeg::testing::expectMatchesReference(drawing.frame(), nutmeg::testing::kTargetWidth,
                                          nutmeg::testing::kTargetHeight,
                                          std::string(QEL_SOURCE_ROOT + "/gui/tests/data/text/debug_overlay.png"));
}

class GuiDumpTest : public testing::MenuFixture {
protected:
  // Returns the rows of the manager's dump as plain text. The log threshold is global, so it is
  // lowered to let the level 200 rows through and put back afterwards for the other tests.
  std::vector<std::string> dumped() {
    const int32_t threshold = nutmeg::NmLogLevelThreshold;
    nutmeg::testing::captureLog();
    nutmeg::NmLogLevelThreshold = 0;
    manager->dump();
    nutmeg::NmLogLevelThreshold = threshold;
    std::vector<std::string> lines;
    for (const auto& [level, line] : nutmeg::testing::capturedLines())
      if (level == 200 && line.rfind("memory(nutmeg)", 0) != 0) lines.push_back(line.substr(0, line.find('\n')));
    return lines;
  }
};

TEST_F(GuiDumpTest, MenusAndLayersAsRows) {
  addMenu("title");
  addMenu("options");
  load("title");
  load("options");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("title"), 0, 0.0f));
  // After this update the pushed menu counts as active and the transition queue is empty.
  // "options" is loaded but never pushed, so it appears among the menus and not among the active
  // ones.
  manager->update(0.0);
  EXPECT_EQ(dumped(), (std::vector<std::string>{
                          "-- start gui dump --", "layer count 2", " layer[0] : title_h", " layer[1] : options_h",
                          "resident layer count 0", "menu count 2", " menu[0] : title 0", " menu[1] : options 0",
                          "resident menu count 0", "active menu count 1", " active menu[0] : title",
                          "deactive queue count 0", "general component count 0", "transition queue count 0",
                          "transition list count 0", "collision count 0", "focus collision count[system] 0",
                          "focus collision count[user] 0", "focus stack count 0", "focus widget count 0",
                          "texture count 0", "atlas count 0", "-- end gui dump --"}));
}

}  // namespace
}  // namespace mk::gui
