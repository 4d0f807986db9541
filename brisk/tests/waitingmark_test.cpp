/*
 * Tests the shell's overlays, chiefly the waiting and networking marks, against a painter that
 * records calls and quads. A test writes config text and pictures into an OverlayFolder, builds a
 * WaitingMark or loads a ShellOverlays from it, drives it with start or end requests and update(),
 * and then reads back states, alphas or the painter's record. The painter is not handed to the
 * marks, yet it receives their drawing, so each test creates it first and keeps it alive to the
 * end.
 */
#include "brisk/fw/frame/waitingmark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisk/fw/frame/drawcursor.h"
#include "brisk/fw/frame/mainframeoverlays.h"
#include "brisk/fw/frame/tapactionmark.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw::frame {
namespace {

using testing::CapturedLog;
using testing::OverlayFolder;
using testing::RecordingOverlayPainter;

constexpr char kConfig[] = "root/system/waiting.config";

// A mark of one 64 x 64 picture, alpha max 1, over a backdrop of 0.5.
std::string markKeys(const std::string& timing) {
  // The timing text must be whole lines, each ending in a newline. A key left out keeps its
  // default; the case with empty timing shows that delays and fades are then of zero length.
  return "back_alpha_max: 0.5\nmark_texture: ring.png\n" + timing;
}

// One call on the mark and what must hold right after it. The states as the cases use them: 0
// hidden, 1 shown, 2 delay before the fade-in, 3 fading in, 4 shown and waiting to fade out, 5
// fading out. dt counts for kUpdate alone.
struct Step {
  enum Kind { kStart, kEnd, kUpdate } kind;
  float dt;
  int state;
  // The backdrop's and the mark's alpha. Both follow one fade level, but markKeys() caps the
  // backdrop at 0.5, so at half level they are 0.25 and 0.5.
  float back, mark;
};
Step start(int state, float back, float mark) { return {Step::kStart, 0.0f, state, back, mark}; }
Step end(int state, float back, float mark) { return {Step::kEnd, 0.0f, state, back, mark}; }
Step update(float dt, int state, float back, float mark) { return {Step::kUpdate, dt, state, back, mark}; }

struct TimelineCase {
  const char* name;
  const char* timing;
  std::vector<Step> steps;
};

TEST(WaitingMark, TimelineFromStartToEnd) {
  RecordingOverlayPainter painter;
  // Time beyond a delay's end is not what starts a fade: the update that completes the delay still
  // shows the old alpha, and the next one moves it. Zero-length fades are passed within one
  // update, so start() and update(0) reach state 1. Ending at half level enters the fade-out
  // halfway: with 1 s to fade out, 0.5 s remain, and 0.25 s later the mark is at 0.25.
  const TimelineCase cases[] = {
      {"invisible during the delay, fully shown after delay + fade-in",
       "fade_in_delay_sec: 0.5\nfade_in_sec: 0.25\n",
       {start(2, 0, 0), update(0.25f, 2, 0, 0), update(0.25f, 3, 0, 0), update(0.125f, 3, 0.25f, 0.5f),
        update(0.125f, 1, 0.5f, 1)}},
      {"ending halfway through the fade-in fades out from the half level over the rest",
       "fade_in_sec: 0.5\nfade_out_sec: 1.0\n",
       {start(2, 0, 0), update(0.25f, 3, 0, 0), update(0.25f, 3, 0.25f, 0.5f), end(5, 0.25f, 0.5f),
        update(0, 5, 0.25f, 0.5f), update(0.25f, 5, 0.125f, 0.25f), update(0.25f, 0, 0, 0)}},
      {"ending while hidden does nothing; ending during the delay hides at once",
       "fade_in_delay_sec: 1\nfade_in_sec: 0.5\n",
       {end(0, 0, 0), update(0.25f, 0, 0, 0), start(2, 0, 0), update(0.25f, 2, 0, 0), end(0, 0, 0),
        update(1.0f, 0, 0, 0)}},
      {"with fade_in_complete the fade-in finishes, the fade-out delay passes, then it fades out",
       "fade_in_complete: true\nfade_in_sec: 0.5\nfade_out_delay_sec: 0.25\nfade_out_sec: 0.5\n",
       {start(2, 0, 0), update(0, 3, 0, 0), update(0.25f, 3, 0.25f, 0.5f), end(3, 0.25f, 0.5f),
        update(0.25f, 4, 0.5f, 1), update(0.125f, 4, 0.5f, 1), update(0.125f, 5, 0.5f, 1),
        update(0.25f, 5, 0.25f, 0.5f), update(0.25f, 0, 0, 0)}},
      {"zero-length fades and delays switch at once",
       "",
       {start(2, 0, 0), update(0, 1, 0.5f, 1), end(4, 0.5f, 1), update(0, 0, 0, 0)}},
      {"ending while fading out or shown-before-fade-out changes nothing",
       "fade_out_delay_sec: 1\nfade_out_sec: 1\n",
       {start(2, 0, 0), update(0, 1, 0.5f, 1), end(4, 0.5f, 1), end(4, 0.5f, 1), update(1, 5, 0.5f, 1),
        update(0.5f, 5, 0.25f, 0.5f), end(5, 0.25f, 0.5f)}},
  };
  for (const TimelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayFolder folder;
    folder.config(kConfig, markKeys(c.timing));
    folder.picture("ring.png", tools::numberedCells(64, 64, 1, 1));
    WaitingMark mark(folder.root(), kConfig, 1280, 720);
    // Makes sure the picture was loaded before its alpha is judged; otherwise a bad fixture would
    // look like a timing error.
    ASSERT_TRUE(mark.mark(0).picture.texture);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& step = c.steps[i];
      if (step.kind == Step::kStart) mark.start();
      if (step.kind == Step::kEnd) mark.end();
      if (step.kind == Step::kUpdate) mark.update(step.dt);
      // Checked after every step, so a wrong change in the middle shows up even if the end state
      // is right.
      EXPECT_EQ(mark.state(), step.state);
      EXPECT_FLOAT_EQ(mark.backAlpha(), step.back);
      EXPECT_FLOAT_EQ(mark.mark(0).currentAlpha, step.mark);
    }
  }
}

TEST(WaitingMark, PatternCellsFromTheSheetSize) {
  struct Row {
    int width, height, patternWidth, patternHeight, patterns;
    int columns, rows, count;
  } rows[] = {
      {256, 64, 64, 64, 0, 4, 1, 4},    // every cell
      {256, 64, 64, 64, 9, 4, 1, 4},    // more than the sheet holds
      {256, 64, 64, 64, 3, 4, 1, 3},    // fewer
      {256, 128, 64, 64, 0, 4, 2, 8},   // two rows
      {256, 64, 0, 0, 0, 1, 1, 1},      // no cell size: the whole sheet
      {256, 64, 512, 64, 0, 1, 1, 1},   // wider than the sheet: the whole width
  };
  for (const Row& row : rows) {
    // Columns and rows are the sheet size over the cell size, at least 1 each: 256 / 512 gives 0
    // and becomes 1. The count is the requested number capped at columns times rows, with 0
    // meaning all of them, so 9 becomes 4 while 3 stays 3 and leaves the grid at 4 by 1.
    const overlay::CellGrid grid =
        overlay::cellGrid(row.width, row.height, row.patternWidth, row.patternHeight, row.patterns);
    EXPECT_EQ(grid.columns, row.columns);
    EXPECT_EQ(grid.rows, row.rows);
    EXPECT_EQ(grid.count, row.count);
  }

  // A 256 x 64 sheet of four 64 x 64 cells, a quarter second each: the cycle wraps after four.
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config(kConfig, "mark_texture: cells.png\npattern_width: 64\npattern_height: 64\npatterns: 9\n"
                         "pattern_sec: 0.25\n");
  folder.picture("cells.png", tools::numberedCells(64, 64, 4, 1));
  WaitingMark mark(folder.root(), kConfig, 640, 480);
  mark.start();
  // Takes the mark from the delay state to shown without using up any of the first cell's time.
  mark.update(0);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    // Read before the update, so the first entry is cell 0. The fifth update runs after the last
    // reading and leaves the mark on cell 1, which the drawing check below relies on.
    seen.push_back(mark.mark(0).pattern.index);
    mark.update(0.25f);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));
  // Cell 1 is drawn with u from 1/4 to 2/4 over the whole height, 64 x 64 at the centre.
  mark.update(0.0f);  // index 1
  painter.clear();
  mark.draw();
  // One quad alone, as this config sets no backdrop alpha.
  ASSERT_EQ(painter.quads.size(), 1u);
  const auto& quad = painter.quads[0];
  EXPECT_FLOAT_EQ(quad.corners[0].u, 0.25f);
  EXPECT_FLOAT_EQ(quad.corners[3].u, 0.5f);
  EXPECT_FLOAT_EQ(quad.corners[0].v, 0.0f);
  EXPECT_FLOAT_EQ(quad.corners[3].v, 1.0f);
  EXPECT_FLOAT_EQ(quad.corners[3].x - quad.corners[0].x, 64.0f);
  EXPECT_FLOAT_EQ(quad.centreX(), 320.0f);
  EXPECT_FLOAT_EQ(quad.centreY(), 240.0f);
}

TEST(WaitingMark, ScaleFitsTheBaseScreenIntoTheWindow) {
  struct Row {
    int baseWidth, baseHeight, width, height;
    float scale;
  } rows[] = {
      {1280, 720, 1920, 1080, 1.5f},
      {1280, 720, 2560, 1080, 1.5f},   // wider: the fitted width is 1920
      {1280, 720, 1280, 1024, 1.0f},   // higher: the width decides
      {0, 0, 1920, 1080, 1.0f},        // no base size: unscaled
      {1280, 0, 1920, 1080, 1.0f},
  };
  RecordingOverlayPainter painter;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.baseWidth) + "x" + std::to_string(row.baseHeight) + " on " +
                 std::to_string(row.width) + "x" + std::to_string(row.height));
    // The smaller of the two ratios wins: 2560 x 1080 over 1280 x 720 gives 2 and 1.5, hence 1.5.
    // A zero in either base dimension means scale 1, so there is no division by it.
    EXPECT_FLOAT_EQ(overlay::screenScale(row.baseWidth, row.baseHeight, row.width, row.height), row.scale);
    OverlayFolder folder;
    folder.config(kConfig, "base_screen_width: " + std::to_string(row.baseWidth) + "\nbase_screen_height: " +
                               std::to_string(row.baseHeight) + "\nmark_texture: m.png\noffset_x: 100\n");
    folder.picture("m.png", tools::numberedCells(8, 8, 1, 1));
    // Built at 640 x 480 on purpose, so the values checked below can come from resize() alone. At
    // scale 1.5 the offset of 100 becomes 150.
    WaitingMark mark(folder.root(), kConfig, 640, 480);
    mark.resize(row.width, row.height);
    EXPECT_FLOAT_EQ(mark.scale(), row.scale);
    EXPECT_FLOAT_EQ(mark.mark(0).scaledOffsetX, 100.0f * row.scale);
    EXPECT_FLOAT_EQ(mark.mark(0).effectiveScale, row.scale);
  }
}

TEST(WaitingMark, DrawsBackdropThenMarkAndNothingAtZeroAlpha) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config(kConfig, markKeys("offset_x: 10\noffset_y: -20\nmark_scale: 2\nrotation_sec: 1\n"));
  folder.picture("ring.png", tools::numberedCells(16, 8, 1, 1));
  WaitingMark mark(folder.root(), kConfig, 800, 600);
  mark.draw();
  // A hidden mark makes no painter call at all, not even the set-up ones.
  EXPECT_TRUE(painter.calls.empty());  // hidden

  mark.start();
  mark.update(0);
  // With rotation_sec at 1, a quarter of a second is 90 degrees.
  mark.update(0.25f);  // a quarter turn
  mark.draw();
  // The whole sequence is compared because order matters: the drawing state is set before the
  // first quad, the backdrop comes before the mark so that it lies beneath, and the scissor is
  // switched off last.
  EXPECT_EQ(painter.calls,
            (std::vector<std::string>{"flush", "colour identity", "blend 5", "depth 00", "cull 0", "viewport 0,0 800x600",
                                      "projection", "quad", "quad", "scissor off"}));
  ASSERT_EQ(painter.quads.size(), 2u);
  // The backdrop: black one-channel texture over the whole screen at alpha 0.5 * 255.
  const auto& back = painter.quads[0];
  EXPECT_EQ(back.texture->format(), OverlayPainter::kFormatOneChannel);
  // The backdrop's texture is just 8 wide and is stretched over the screen by its corners.
  EXPECT_EQ(back.texture->width(), 8);
  EXPECT_EQ(back.corners[3].x, 800.0f);
  EXPECT_EQ(back.corners[3].y, 600.0f);
  // 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(back.corners[0].a, 127);
  // The mark: 32 x 16 at (410, 280), turned by a quarter, opaque.
  const auto& quad = painter.quads[1];
  // The 16 x 8 picture is doubled by mark_scale, and its centre is the screen's centre (400, 300)
  // plus the offset (10, -20).
  EXPECT_FLOAT_EQ(quad.centreX(), 410.0f);
  EXPECT_FLOAT_EQ(quad.centreY(), 280.0f);
  // Turning goes through sine and cosine, so these corners get a tolerance.
  EXPECT_NEAR(quad.corners[0].x, 410.0f + 8.0f, 1e-3);  // (-16, -8) turned by 90 degrees -> (8, -16)
  EXPECT_NEAR(quad.corners[0].y, 280.0f - 16.0f, 1e-3);
  EXPECT_EQ(quad.corners[0].a, 255);
}

TEST(WaitingMark, ConfigurationLogLinesAndUnreadablePictures) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  {
    // No config has been written yet. The scope ends this capture before the second mark is built,
    // so the two log checks do not mix.
    CapturedLog log;
    WaitingMark mark(folder.root(), kConfig, 640, 480);
    EXPECT_TRUE(log.contains("WaitingMark not config.isloaded"));
    EXPECT_FALSE(mark.hasSomethingToShow());
  }
  folder.config(kConfig, "mark_texture: broken.png\nmark2_texture: missing.png\n");
  // Starts with the PNG signature but holds no image, so this file is found and fails in decoding,
  // while missing.png cannot be opened at all. Both must leave the texture empty.
  folder.bytes("broken.png", "\x89PNG\r\n\x1a\n truncated");
  CapturedLog log;
  WaitingMark mark(folder.root(), kConfig, 640, 480);
  EXPECT_TRUE(log.contains("WaitingMark config.isloaded"));
  EXPECT_FALSE(log.contains("not config.isloaded"));
  EXPECT_FALSE(mark.mark(0).picture.texture);
  EXPECT_FALSE(mark.mark(1).picture.texture);
  // A config that loads is not enough: with no picture and no backdrop there is nothing to draw.
  EXPECT_FALSE(mark.hasSomethingToShow());
}

// Both marks at 640 x 480 over one 8 x 8 picture, with the same timing keys.
void loadBothMarks(const OverlayFolder& folder, ShellOverlays& overlays, const std::string& timing) {
  // Just the waiting mark gets a backdrop. Together the two marks therefore make three quads:
  // backdrop, waiting mark, networking mark.
  folder.config(ShellOverlays::kWaitingConfig, markKeys(timing));
  folder.config(ShellOverlays::kNetworkingConfig, "mark_texture: ring.png\n" + timing);
  folder.picture("ring.png", tools::numberedCells(8, 8, 1, 1));
  // The files must be in place before this call. Its result is not checked here, since without a
  // cursor in the folder load() returns false even when both marks load.
  overlays.load(folder.root(), 640, 480, true);
}

TEST(ShellOverlays, TwoMarksShareOneSetUpPerFrame) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  ShellOverlays overlays;
  loadBothMarks(folder, overlays, "");
  ASSERT_TRUE(overlays.waitingMark());
  ASSERT_TRUE(overlays.networkingMark());
  overlays.waitingMark()->start();
  overlays.networkingMark()->start();
  // Marks without timing keys are fully shown after this one update of zero seconds.
  overlays.update(0);
  overlays.drawMarks();
  EXPECT_EQ(painter.count("viewport 0,0 640x480"), 1);
  EXPECT_EQ(painter.count("projection"), 1);
  EXPECT_EQ(painter.count("quad"), 3);
  EXPECT_EQ(painter.calls.back(), "scissor off");
  // Switched off once after both marks, not once for each.
  EXPECT_EQ(painter.count("scissor off"), 1);

  // After a resize the next frame's set-up uses the new size, again once.
  overlays.resize(320, 200);
  // Forgets the first frame, so that the counts below are for the second one alone.
  painter.clear();
  overlays.drawMarks();
  EXPECT_EQ(painter.count("viewport 0,0 320x200"), 1);
  EXPECT_EQ(painter.count("scissor off"), 1);
}

TEST(ShellOverlays, WaitingRequestsStartTheMarksAndTheLastOneEndsThem) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  ShellOverlays overlays;
  loadBothMarks(folder, overlays, "fade_in_delay_sec: 0.5\n");
  ASSERT_TRUE(overlays.waitingMark() && overlays.networkingMark());
  // The count must not drop below zero, or the next beginWaiting() would bring it back to 0
  // instead of 1.
  overlays.endWaiting();  // none open: nothing to end
  EXPECT_EQ(overlays.waitingRequests(), 0);
  overlays.beginWaiting();
  overlays.beginWaiting();
  // State 2 is the 0.5 s delay. No update() follows in this test, so the marks can leave it
  // through endWaiting() alone.
  EXPECT_EQ(overlays.waitingMark()->state(), 2);
  EXPECT_EQ(overlays.networkingMark()->state(), 2);
  overlays.endWaiting();
  EXPECT_EQ(overlays.waitingMark()->state(), 2) << "one request is still open";
  overlays.endWaiting();
  // Ended during the delay before the fade-in: hidden at once.
  EXPECT_EQ(overlays.waitingMark()->state(), 0);
  EXPECT_EQ(overlays.networkingMark()->state(), 0);
  EXPECT_EQ(overlays.waitingRequests(), 0);
}

TEST(ShellOverlays, MarksWithNothingToShowAreDropped) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config(ShellOverlays::kWaitingConfig, "back_alpha_max: 0.4\n");  // a backdrop alone is enough
  folder.config(ShellOverlays::kNetworkingConfig, "mark_texture: none.png\n");
  ShellOverlays overlays;
  // False does not mean that nothing was loaded: the waiting mark is there all the same.
  EXPECT_FALSE(overlays.load(folder.root(), 640, 480, true));  // no cursor
  EXPECT_TRUE(overlays.waitingMark());
  // Its one picture is missing and it has no backdrop, so the pointer is null. Users of these
  // getters have to test for that.
  EXPECT_FALSE(overlays.networkingMark());
  EXPECT_FALSE(overlays.tapActionMark());
  EXPECT_FALSE(overlays.cursorConfigured());
  EXPECT_FALSE(overlays.cursor());
}

TEST(ShellOverlays, TheProgramsOverlayDataLoadsWhole) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  ASSERT_TRUE(tools::writeOverlayData(folder.root()));
  ShellOverlays overlays;
  // True this time, as the written data includes a cursor.
  EXPECT_TRUE(overlays.load(folder.root(), 1280, 720, true));
  ASSERT_TRUE(overlays.waitingMark());
  ASSERT_TRUE(overlays.networkingMark());
  ASSERT_TRUE(overlays.tapActionMark());
  // Has to be fatal, because cursor() is dereferenced below and is null when none is configured.
  ASSERT_TRUE(overlays.cursorConfigured());
  EXPECT_EQ(overlays.waitingMark()->mark(0).picture.grid.count, 8);
  EXPECT_EQ(overlays.networkingMark()->mark(0).picture.grid.count, 4);
  EXPECT_TRUE(overlays.tapActionMark()->image(0).picture.texture);
  EXPECT_TRUE(overlays.tapActionMark()->image(1).picture.texture);
  EXPECT_EQ(overlays.cursor()->getOffset(), (std::array<float, 4>{0, 0, 0, 1}));
  overlays.release();
  EXPECT_FALSE(overlays.cursorConfigured());
}

}  // namespace
}  // namespace brisk::fw::frame
