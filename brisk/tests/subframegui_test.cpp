// A framework sub-frame's GUI set-up over the main frame's framework GUI manager.
#include <gtest/gtest.h>

#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/gameengine.h"
#include "brisk/tests/subframe_test_support.h"

namespace brisk::fw {
namespace {

using testing::CallLog;
using testing::SubFrameBench;

class PlainSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

TEST(SubFrameGui, SetUpHashesLongIdsAndRestoreGivesTheOrientationSwitchBack) {
  SubFrameBench bench;
  ASSERT_NE(bench.guiManager, nullptr);
  bench.guiManager->setInstantOrientationSwitch(1);
  PlainSubFrame sub;
  const size_t mark = bench.log.size();
  sub.setupGui(bench.frame());
  EXPECT_EQ(bench.guiManager->getInstantOrientationSwitch(), 0);
  EXPECT_EQ(bench.guiManager->getRootPath(), bench.frame().dataRoot() + "/.brisk/gui");
  sub.restoreGui(bench.frame());
  EXPECT_EQ(bench.since(mark),
            (CallLog{"gui.hashLongIds", "gui.initialize(1x1)", "gui.behavior(none)", "gui.terminate"}));
  EXPECT_EQ(bench.guiManager->getInstantOrientationSwitch(), 1);
}

TEST(SubFrameGui, WithoutAManagerNothingHappens) {
  testing::MainFrameFixture fixture(frame::programServices(), frame::MainFrame::kWindowless);
  ASSERT_EQ(fixture.frame().guiManager(), nullptr);
  PlainSubFrame sub;
  sub.setupGui(fixture.frame());
  sub.restoreGui(fixture.frame());
}

TEST(SubFrameGui, ViewportSizes) {
  struct Case {
    GameEngineRect viewport;
    int width, height;
  } cases[] = {{{0, 0, 1280, 720}, 1280, 720}, {{1280, 0, 0, 720}, 1280, 720}, {{10.5f, 720, 650.9f, 0}, 640, 720}};
  for (const Case& c : cases) {
    int width = 0, height = 0;
    frame::viewportSize(c.viewport, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

}  // namespace
}  // namespace brisk::fw
