// The main frame's common dialog: a menu-API dialog answered through its callback, the overlay while
// an outside screen has the focus, the FL runtime's shutdown and the text-input request.
#include <gtest/gtest.h>

#include <vector>

#include "brisk/fw/frame/commondialog.h"
#include "brisk/src/flcore/fl_manager.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/menuapi_fixture.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw {
namespace {

using frame::FrameCommonDialog;
using frame::TextInputRequest;
using menu::MenuApi;

class CommonDialogTest : public testing::MenuApiFixture {};

TEST_F(CommonDialogTest, TheCallbackGetsTheAnswerInTheFrameItShowsAndTheDialogCloses) {
  mk::gui::GuiMenu* dialog = load("dialog");
  ASSERT_NE(dialog, nullptr);
  FrameCommonDialog common;
  // The dialog is given its handle and callback only after this call, so nothing pending from
  // before can mix with them.
  common.clearPending();
  const int handle = MenuApi::openConfirmDialogText("quit?");
  std::vector<int32_t> answers;
  common.open(handle, [&](int32_t result) { answers.push_back(result); });
  EXPECT_TRUE(common.isOpen());
  ASSERT_NE(stepUntilShown(handle), nullptr);
  ASSERT_TRUE(click(dialog, "btn_no"));
  int frames = 0;
  // The frame limit ends the loop if the answer never comes; the checks after it then fail instead
  // of the test hanging.
  while (common.isOpen() && frames++ < 50) {
    // The result is sampled before openStep, because that call may deliver the answer and end the
    // dialog. Comparing afterwards shows that the callback ran in this very frame, neither earlier
    // nor later.
    const bool visible = MenuApi::getDialogResult(handle) >= 0;
    common.openStep();
    EXPECT_EQ(answers.empty(), !visible) << "the callback runs in the frame the result shows";
    step();
  }
  // One element means that the callback ran once; the "no" button answers 1. The handle falls back
  // to 0 with it.
  EXPECT_EQ(answers, (std::vector<int32_t>{1}));
  EXPECT_EQ(common.handle(), 0);
  // Closing takes some frames after the answer, so the menu is stepped on before its objects are
  // counted.
  for (int i = 0; i < 3; ++i) step();
  EXPECT_FALSE(MenuApi::hasObjects()) << "closed after its answer";
}

TEST(CommonDialog, TheOverlayIsAHalfTransparentQuadOverTheScreenWhileShown) {
  // The painter is never handed to the dialog: constructing it is what puts it in place, so it has
  // to exist before draw().
  testing::RecordingOverlayPainter painter;
  FrameCommonDialog common;
  common.clearPending();
  ASSERT_TRUE(common.hasOverlayTexture());
  common.setScreenRect(10, 20, 640, 360);
  common.draw();
  EXPECT_TRUE(painter.calls.empty()) << "nothing while idle";
  common.showOverlay([] {}, "outside");
  // The state goes from 0 when idle to 1 while shown and 2 once finished, and reset() brings it
  // back to 0.
  EXPECT_EQ(common.state(), 1);
  common.draw();
  // Comparing the whole list fixes the order too: the flush comes before the state changes, and
  // the quad comes last.
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"flush", "blend 5", "depth 00", "cull 0", "viewport 10,20 640x360",
                                                      "projection", "quad"}));
  ASSERT_EQ(painter.quads.size(), 1u);
  const auto& quad = painter.quads[0];
  ASSERT_NE(quad.texture, nullptr);
  EXPECT_EQ(quad.texture->width(), 8);
  EXPECT_EQ(quad.texture->format(), frame::OverlayPainter::kFormatOneChannel);
  EXPECT_EQ(quad.texture->at(7, 7).r, 0);
  EXPECT_FLOAT_EQ(quad.corners[0].x, 10.0f);
  EXPECT_FLOAT_EQ(quad.corners[0].y, 20.0f);
  // The screen rectangle is position and size, while the corners are absolute: 10 + 640 = 650 and
  // 20 + 360 = 380.
  EXPECT_FLOAT_EQ(quad.corners[3].x, 650.0f);
  EXPECT_FLOAT_EQ(quad.corners[3].y, 380.0f);
  for (const auto& corner : quad.corners) {
    EXPECT_EQ(corner.r, 255);
    // The half transparency comes from the vertices: 127 of 255 is about one half. The texture's
    // own value is 0.
    EXPECT_EQ(corner.a, 127);
  }
  common.finishOverlay();
  EXPECT_EQ(common.state(), 2);
  common.reset();
  EXPECT_EQ(common.state(), 0);
}

TEST(CommonDialog, FlShutdownWithTheOverlayResetsItAndTheMainFramesMode) {
  testing::RecordingOverlayPainter painter;
  testing::MainFrameFixture fixture(frame::programServices(), 0, true);
  // The services hold the dialog through a base type, and the cast gives null if it is of another
  // kind.
  auto* common = dynamic_cast<FrameCommonDialog*>(fixture.frame().services().commonDialog.get());
  ASSERT_NE(common, nullptr);
  ASSERT_EQ(flcore::fl_manager::createInstance(640, 360), 1);
  common->showOverlay([] {}, "store");
  fixture.frame().setCommonDialogMode(2);
  EXPECT_TRUE(fixture.frame().isPaused()) << "an outside screen is in front";
  int polls = 0;
  while (flcore::fl_manager::disposeInstance() == 0) ASSERT_LT(++polls, 1000);
  EXPECT_EQ(common->state(), 0);
  EXPECT_EQ(fixture.frame().getCommonDialogMode(), 0);
  EXPECT_FALSE(fixture.frame().isPaused());
}

TEST(TextInputRequest, KindsAndTheirAnswers) {
  struct Case {
    int32_t kind;
    int framesUntilAnswer;
    // Kind 1 answers 1 on its third update. The other kinds tried, 0 and 7, are refused on the
    // second.
    int32_t answer;
  } cases[] = {{1, 3, 1}, {0, 2, TextInputRequest::kUnsupportedKind}, {7, 2, TextInputRequest::kUnsupportedKind}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TextInputRequest request;
    std::vector<int32_t> answers;
    request.callback = [&](int32_t result) { answers.push_back(result); };
    // A request without text stays in state 0, and setting the text is what starts it. The kind is
    // therefore filled in first.
    request.update();
    EXPECT_EQ(request.state, 0) << "idle without a text";
    request.kind = c.kind;
    request.text = "name";
    int frames = 0;
    while (answers.empty() && frames < 10) {
      request.update();
      ++frames;
    }
    EXPECT_EQ(frames, c.framesUntilAnswer);
    EXPECT_EQ(answers, (std::vector<int32_t>{c.answer}));
    EXPECT_EQ(request.state, 0);
    // The answer also clears the text, so the request is idle again afterwards.
    EXPECT_TRUE(request.text.empty());
  }
}

}  // namespace
}  // namespace brisk::fw
