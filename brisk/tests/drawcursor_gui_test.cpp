#include <gtest/gtest.h>

#include <memory>

#include "brisk/fw/frame/drawcursor.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw::frame {
namespace {

using testing::OverlayFolder;
using testing::RecordingOverlayPainter;

// The shell's drawn cursor, driven by the GUI: faded in by a hover, placed at the pointer, sized by the
// screen change and faded out when the pointer leaves.
TEST(GuiSystemCursor, ShellCursorFollowsHoverScreenAndLeave) {
  mk::gui::GuiSystem* system = new mk::gui::GuiSystem;
  system->initialize();
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config("root/system/cursor.config",
                "base_screen_width: 1280\nbase_screen_height: 720\ncursor_img_num: 1\nimage0_texture: arrow.png\n"
                "fade_in_sec: 0.5\nfade_out_delay_sec: 0.25\nfade_out_sec: 0.5\n");
  folder.picture("arrow.png", tools::numberedCells(16, 16, 1, 1));
  auto cursor = std::make_shared<DrawCursor>();
  cursor->setup("root/system/cursor.config", folder.root().c_str(), 1280, 720);
  system->setCursor(1, cursor);
  mk::gui::GuiManager* manager = system->createManager();
  manager->initialize("", 1280, 720);

  system->setScreenRect(1920, 1080, 0, 0);
  system->update(0.0);
  EXPECT_FLOAT_EQ(cursor->scale(), 1.5f);

  // In screen pixels, as the main frame hovers; the focus manager keeps the point in whole units of
  // its 1280 x 960 design space (1.125 pixels here).
  const mk::gui::GuiPointerRecord record{300.0f, 200.0f, {1, 1, 1}};
  system->mouseHover(&record);
  EXPECT_EQ(cursor->fadeState(), 2);  // the fade-in is asked for
  for (int i = 0; i < 4; ++i) system->update(0.25);  // the manager's update runs the fade
  EXPECT_EQ(cursor->fadeState(), 1);
  EXPECT_TRUE(cursor->isVisible());
  cursor->draw();
  ASSERT_EQ(painter.quads.size(), 1u);
  EXPECT_NEAR(painter.quads[0].centreX(), 300.0f, 1.125f);
  EXPECT_NEAR(painter.quads[0].centreY(), 200.0f, 1.125f);

  system->mouseLeave();
  EXPECT_EQ(cursor->fadeState(), 4);  // the fade-out's delay
  system->update(0.25);
  EXPECT_TRUE(cursor->isVisible());
  for (int i = 0; i < 3; ++i) system->update(0.25);
  EXPECT_FALSE(cursor->isVisible());
  system->destroyManager(&manager);
  system->finalize();
  EXPECT_EQ(cursor.use_count(), 1);
  DrawCursor::releaseShared();
}

}  // namespace
}  // namespace brisk::fw::frame
