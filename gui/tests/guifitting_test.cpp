/*
 * Checks the GUI's fitting arithmetic with tables of inputs and expected numbers, from screen size
 * and aspect limits through content rectangles and letterbox bars to projection and colour
 * matrices. Screen cases are built by one helper that sets the two aspect limits, and matrix cases
 * go through another that multiplies a row vector by the matrix. The functions under test are
 * called with plain values, so the tests share no state and can run in any order. Most tables name
 * their rows and put the name in the failure trace.
 */
#include <gtest/gtest.h>

#include <array>

#include "gui/core/guifitting.h"

namespace mk::gui {
namespace {

// Both limits default to 0, which the tables use for a screen without limits. The limits overwrite
// whatever forScreen put there, so a row depends on the values it passes and not on the defaults
// of the geometry.
GuiScreenGeometry screen(int32_t width, int32_t height, int32_t first = 0, int32_t second = 0) {
  GuiScreenGeometry geometry = GuiScreenGeometry::forScreen(width, height);
  geometry.aspectLimits = {first, second};
  return geometry;
}

// A row vector times a matrix.
std::array<float, 4> transform(const std::array<float, 4>& p, const GuiMatrix& m) {
  // The vector stands on the left, so element k * 4 + column is row k of the matrix. A translation
  // therefore sits in elements 12 to 14, and an input with a single 1 reads out one matrix row.
  // Swapping the indices would test the transposed matrix.
  std::array<float, 4> out{};
  for (int column = 0; column < 4; ++column)
    for (int k = 0; k < 4; ++k) out[column] += p[k] * m[k * 4 + column];
  return out;
}

// A limit is the short side that goes with a long side of 1280: 720 means 16:9 and 960 means 4:3.
// The first limit cuts the long side: at 2560x1080 it leaves 1080 * 1280 / 720 = 1920. With 590
// the quotient is 2343.05 and the fraction is dropped. The second cuts the short side: 1280x1024
// keeps 960 lines. A portrait screen swaps the roles of width and height.
TEST(GuiFitting, FittedSizeAndScaleOfDesignsOnScreens) {
  const struct {
    const char* name;
    GuiScreenGeometry screen;
    int32_t designWidth, designHeight;
    int32_t limitedWidth, limitedHeight;
    // The larger of the two ratios between limited size and design size, so the design covers the
    // limited area and may run past it on one axis. For 1024x768 the ratios are 0.8 and 1.0667,
    // and 1.0667 is expected. For the landscape design on a portrait screen they are 0.5625 and
    // 0.75, and 0.75 is expected.
    float scale;
  } rows[] = {
      {"no limits: the screen size", screen(1366, 768), 1280, 720, 1366, 768, 1366.0f / 1280.0f},
      {"odd sides count as the next even", screen(1365, 767), 1280, 720, 1366, 768, 1366.0f / 1280.0f},
      {"21:9 is cut to 16:9", screen(2560, 1080, 720, 960), 1280, 720, 1920, 1080, 1.5f},
      {"4:3 is inside the range", screen(1024, 768, 720, 960), 1280, 720, 1024, 768, 768.0f / 720.0f},
      {"5:4 is cut to 4:3", screen(1280, 1024, 720, 960), 1280, 720, 1280, 960, 960.0f / 720.0f},
      {"a first limit of 590", screen(2560, 1080, 590, 960), 1280, 720, 2343, 1080, 2343.0f / 1280.0f},
      {"a portrait design on a tall screen", screen(1080, 2560, 720, 960), 720, 1280, 1080, 1920, 1.5f},
      {"a landscape design on a portrait screen", screen(720, 1280, 720, 960), 1280, 720, 720, 540, 0.75f},
      {"the second limit only counts at or above the first", screen(1280, 1024, 960, 720), 1280, 720, 1280,
       1024, 1024.0f / 720.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GuiFittedSize fitted = computeFittedSize(row.screen, row.designWidth, row.designHeight);
    EXPECT_EQ(fitted.limitedWidth, row.limitedWidth);
    EXPECT_EQ(fitted.limitedHeight, row.limitedHeight);
    EXPECT_FLOAT_EQ(computeFitScale(row.screen, row.designWidth, row.designHeight), row.scale);
  }
}

// The rectangle holds left, top, right and bottom edges, not a size. The fitted area is centred:
// 1920 of 2560 pixels leaves 640, so it runs from 320 to 2240. At 5:4, 1024 - 960 leaves 64 lines,
// 32 above and 32 below. No design size is passed in, so a portrait screen has to turn the
// reference design itself.
TEST(GuiFitting, ContentRectangleOfTheReferenceDesign) {
  const struct {
    const char* name;
    GuiScreenGeometry screen;
    GuiScreenRect expected;
  } rows[] = {
      {"21:9: side bars", screen(2560, 1080, 720, 960), {320, 0, 2240, 1080}},
      {"4:3: the whole screen", screen(1024, 768, 720, 960), {0, 0, 1024, 768}},
      {"5:4: top and bottom bars", screen(1280, 1024, 720, 960), {0, 32, 1280, 992}},
      {"portrait: the reference design turned", screen(1080, 2560, 720, 960), {0, 320, 1080, 2240}},
      {"no limits", screen(2560, 1080), {0, 0, 2560, 1080}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(getContentScreenRect(row.screen), row.expected);
  }
}

TEST(GuiFitting, AnchoredPositionsKeepTheTopAndBottomRowsAtTheirEdges) {
  // 4:3 with a 16:9 design: the design fills the height (scale 16/15) and its width is cut by 170.67
  // on each side. The top and bottom rows move 90 design lines towards their edges, except points
  // within a quarter of the height difference (12) of the edge.
  const GuiScreenGeometry fourThree = screen(1024, 768, 720, 960);
  // 21:9: the 16:9 design sits in the middle; nothing moves vertically.
  const GuiScreenGeometry wide = screen(2560, 1080, 720, 960);
  // Anchors count a 3 by 3 grid row by row: 0 to 2 are the top row, 3 to 5 the middle, 6 to 8 the
  // bottom. For the first row, x is 640 * 16/15 - 170.67 = 512, and y is (100 - 90) * 16/15 =
  // 10.67. The row at y 8 lies inside the 12 line margin and keeps its place. On the wide screen
  // the scale is 1.5 and x starts at 320, so 1280 lands on 1280 * 1.5 + 320 = 2240.
  const struct {
    const char* name;
    // A reference, so the two geometries above have to outlive the table.
    const GuiScreenGeometry& screen;
    float x, y, offset;
    uint32_t anchor;
    float screenX, screenY;
  } rows[] = {
      {"top row moves up", fourThree, 640, 100, 0, 0, 512.0f, 10 * 16.0f / 15.0f},
      {"top row right at the edge stays", fourThree, 640, 8, 0, 2, 512.0f, 8 * 16.0f / 15.0f},
      {"middle row stays", fourThree, 640, 100, 0, 4, 512.0f, 100 * 16.0f / 15.0f},
      {"bottom row moves down", fourThree, 640, 650, 20, 7, 512.0f, 740 * 16.0f / 15.0f},
      {"bottom row within the quarter stays", fourThree, 0, 745, 20, 8, -170.0f - 2.0f / 3.0f,
       745 * 16.0f / 15.0f},
      {"anchors past 8 stay", fourThree, 640, 100, 0, 9, 512.0f, 100 * 16.0f / 15.0f},
      {"21:9 top left", wide, 0, 0, 0, 0, 320.0f, 0.0f},
      {"21:9 bottom right", wide, 1280, 720, 0, 8, 2240.0f, 1080.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::array<float, 4> p = computeAnchoredPosition(row.screen, row.x, row.y, row.offset, 1280, 720, row.anchor);
    // The scale 16/15 has no exact float value, so x and y get a tolerance. The last two
    // components are set and not computed from the scale, which is why they are compared exactly:
    // the result is a point at depth 0 with w 1.
    EXPECT_NEAR(p[0], row.screenX, 1e-3f);
    EXPECT_NEAR(p[1], row.screenY, 1e-3f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(p[3], 1.0f);
  }
}

// The values come as two pairs, and a negative pair rules out one orientation. With the first pair
// negative, the limits come from the second and the lock is 1, landscape only. With the second
// negative, the first pair is used and the lock is 2, portrait only. When neither is negative the
// first pair is used without a lock. Own-font mode skips this choice, so -1 ends up in the limits.
TEST(GuiFitting, AspectLimitsLockOrientationsAndChooseTheAspectPair) {
  const GuiAspectLimits fresh;
  // Starts from a pair other than the default 16:9. From a fresh object, keeping the pair and
  // resetting it to 16:9 would give the same result, so the last two rows need this one.
  GuiAspectLimits wide;
  wide.aspectPair = {2.169f, 1.0f};
  const struct {
    const char* name;
    const GuiAspectLimits& current;
    int32_t a, b, c, d;
    bool ownFontMode;
    std::array<int32_t, 2> limits;
    int32_t lock;
    // The first limit chooses the pair: 720 gives 16:9, 590 gives 2.169 (1280 / 590 = 2.169), and
    // another value such as 800 leaves the current pair alone.
    std::array<float, 2> pair;
  } rows[] = {
      {"the main frame's limits", fresh, 720, 960, 720, 960, false, {720, 960}, 0, {16.0f, 9.0f}},
      {"a negative first pair: portrait limits, landscape only", fresh, -1, -1, 720, 960, false, {720, 960}, 1,
       {16.0f, 9.0f}},
      {"a negative second pair: portrait only", fresh, 590, 960, -1, -1, false, {590, 960}, 2, {2.169f, 1.0f}},
      {"own-font mode takes the values as they are", fresh, -1, -1, 720, 960, true, {-1, -1}, 0, {16.0f, 9.0f}},
      {"720 goes back to 16:9", wide, 720, 960, 0, 0, false, {720, 960}, 0, {16.0f, 9.0f}},
      {"other limits keep the pair", wide, 800, 960, 0, 0, false, {800, 960}, 0, {2.169f, 1.0f}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GuiAspectLimits result = applyAspectLimits(row.current, row.a, row.b, row.c, row.d, row.ownFontMode);
    EXPECT_EQ(result.limits, row.limits);
    EXPECT_EQ(result.orientationLock, row.lock);
    EXPECT_EQ(result.aspectPair, row.pair);
  }
}

// A lock that contradicts the screen's orientation gives false. A landscape lock also needs a
// screen no squarer than the second limit: 1280x1024 has 1024 lines per 1280 pixels, over 960, and
// fails, while 1024x768 scales to exactly 960 and passes. The limit itself is thus inside the
// range.
TEST(GuiFitting, LetterboxedUnlessTheOrientationLockRulesItOut) {
  const struct {
    const char* name;
    bool check;
    GuiScreenGeometry screen;
    int32_t lock;
    bool expected;
  } rows[] = {
      {"check off", false, screen(1280, 720, 720, 960), 0, false},
      {"no lock", true, screen(1280, 720, 720, 960), 0, true},
      {"landscape screen locked to portrait", true, screen(1280, 720, 720, 960), 2, false},
      {"portrait screen locked to landscape", true, screen(720, 1280, 720, 960), 1, false},
      {"landscape lock on a screen narrower than the second limit", true, screen(1280, 1024, 720, 960), 1, false},
      {"landscape lock on a screen at the second limit", true, screen(1024, 768, 720, 960), 1, true},
      {"portrait screen locked to portrait", true, screen(720, 1280, 720, 960), 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Strictly less, so a square screen would count as portrait here. The orientation is passed in
    // beside the geometry and has to agree with it.
    const bool landscape = row.screen.height < row.screen.width;
    EXPECT_EQ(isLetterboxed(row.check, landscape, row.lock, row.screen), row.expected);
  }
}

// Bars come in the order left, right, top, bottom, and a side without a gap yields no bar, so the
// count runs from 0 to 4. The comparison is order sensitive. In the boxed case the content is 400
// wide and 350 high, which gives side bars from y 0 to 350 and top and bottom bars from x 0 to
// 400.
TEST(GuiFitting, LetterboxBarsStartAtTheScreenEdges) {
  using Bars = std::vector<std::array<float, 4>>;
  const struct {
    const char* name;
    GuiScreenRect content;
    int32_t width, height;
    Bars expected;
  } rows[] = {
      {"21:9 side bars", {320, 0, 2240, 1080}, 2560, 1080, {{0, 0, 320, 1080}, {2240, 0, 2560, 1080}}},
      {"5:4 top and bottom bars", {0, 32, 1280, 992}, 1280, 1024, {{0, 0, 1280, 32}, {0, 992, 1280, 1024}}},
      {"the whole screen", {0, 0, 1280, 720}, 1280, 720, {}},
      {"content to the right edge: one side bar", {320, 0, 2560, 1080}, 2560, 1080, {{0, 0, 320, 1080}}},
      // Side bars are as tall as the content and start at y 0; top and bottom bars as wide as it and
      // start at x 0.
      {"a boxed content", {100, 50, 500, 400}, 600, 450,
       {{0, 0, 100, 350}, {500, 0, 600, 350}, {0, 0, 400, 50}, {0, 400, 400, 450}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GuiBars bars = computeLetterboxBars(row.content, row.width, row.height);
    Bars got;
    // Reads the first count entries; whatever the array holds after them is not part of the
    // result.
    for (int32_t i = 0; i < bars.count; ++i)
      got.push_back({bars.bars[i].x0, bars.bars[i].y0, bars.bars[i].x1, bars.bars[i].y1});
    EXPECT_EQ(got, row.expected);
  }
  // Red goes into the lowest byte and alpha into the highest. Components are clamped before
  // packing: 300 becomes FF, -5 becomes 00 and 128 is 80. Without the clamp, 300 would spill into
  // the green byte.
  EXPECT_EQ(packBarColor(300, -5, 128, 255), 0xFF8000FFu);
  EXPECT_EQ(packBarColor(0, 0, 0, 255), 0xFF000000u);
}

// Pixel y grows downwards and clip y upwards, so y 0 maps to 1 and y 720 to -1. Depth runs
// backwards over 4000 units into the range 0 to 1: z -2000 gives 1, 0 gives 0.5 and 2000 gives 0.
// The w of 1 means no perspective divide is needed.
TEST(GuiFitting, ScreenOrthographicMapsPixelsOntoClipSpace) {
  const GuiMatrix ortho = screenOrthographic(1280, 720);
  const struct {
    std::array<float, 4> point, clip;
  } rows[] = {
      {{0, 0, 0, 1}, {-1, 1, 0.5f, 1}},
      {{1280, 720, 0, 1}, {1, -1, 0.5f, 1}},
      {{640, 360, -2000, 1}, {0, 0, 1, 1}},
      {{640, 360, 2000, 1}, {0, 0, 0, 1}},
  };
  for (const auto& row : rows) {
    const std::array<float, 4> clip = transform(row.point, ortho);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(clip[i], row.clip[i], 1e-6f) << i;
  }
}

// The eye distance is where the screen height fills a 45 degree view: 360 / tan 22.5 = 869.117.
// The same angle gives the projection its factor 1 / tan 22.5 = 2.41421.
TEST(GuiFitting, ProjectionParametersAndPerspective) {
  const GuiProjectionParams params = computeProjectionParams(1280, 720);
  EXPECT_EQ(params.width, 1280.0f);
  EXPECT_EQ(params.height, 720.0f);
  EXPECT_FLOAT_EQ(params.lineScale, 1.0f);
  EXPECT_NEAR(params.eyeDistance, 869.1169f, 1e-3f);  // 720 / (2 tan 22.5)

  const GuiMatrix square = perspectiveProjection(1280, 720, false);
  const GuiMatrix kept = perspectiveProjection(1280, 720, true);
  EXPECT_NEAR(square[0], 2.4142136f, 1e-6f);
  EXPECT_NEAR(square[5], 2.4142136f, 1e-6f);
  // With the flag set, the horizontal factor shrinks by height over width, to about 1.358. The
  // vertical factor has to stay bit for bit the same, hence the exact comparison after this.
  EXPECT_NEAR(kept[0], 2.4142136f * 720.0f / 1280.0f, 1e-6f);
  EXPECT_EQ(kept[5], square[5]);
  // Depth: near 0.1 onto -1, far 3000 onto 1 after the divide.
  for (const auto& [z, ndc] : {std::pair{-0.1f, -1.0f}, std::pair{-3000.0f, 1.0f}}) {
    // The visible side is negative z, and depth lands in -1 to 1, unlike the 0 to 1 range of the
    // orthographic matrix. The two depth conventions must not be mixed.
    const std::array<float, 4> clip = transform({0, 0, z, 1}, square);
    EXPECT_NEAR(clip[2] / clip[3], ndc, 1e-3f) << z;
  }
}

// At the eye distance, a pixel on the screen plane lands where a flat mapping would put it. The
// left edge is 640 pixels from the centre, and 640 * 1.358 / 869.117 = 1, so it meets the clip
// edge. The projection must keep the aspect ratio for this to hold.
TEST(GuiFitting, LookAtCameraFacesTheScreenFromTheEyeDistance) {
  const GuiProjectionParams params = computeProjectionParams(1280, 720);
  const GuiMatrix projection = perspectiveProjection(1280, 720, true);
  const struct {
    const char* name;
    int32_t width, height;
    // The offset moves the target and the eye values move the camera. The rows change both by the
    // same amount, which keeps the view straight on: after 100 to the right, pixel 740 instead of
    // 640 is in the centre.
    float offsetX, offsetY, eyeX, eyeY, eyeZ;
    std::array<float, 2> pixel, ndc;
  } rows[] = {
      {"centre", 1280, 720, 0, 0, 0, 0, 0, {640, 360}, {0, 0}},
      {"top-left corner", 1280, 720, 0, 0, 0, 0, 0, {0, 0}, {-1, 1}},
      {"bottom-right corner", 1280, 720, 0, 0, 0, 0, 0, {1280, 720}, {1, -1}},
      {"eye and target moved right", 1280, 720, 100, 0, 100, 0, 0, {740, 360}, {0, 0}},
      {"eye and target moved down", 1280, 720, 0, 50, 0, 50, 0, {640, 410}, {0, 0}},
      // The screen shrank to half since the draw pass: the result is scaled back to the pass's size.
      {"half-size screen, corner", 640, 360, 0, 0, 0, 0, 0, {0, 0}, {-1, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GuiMatrix m = lookAtViewProjection(params, projection, row.width, row.height, row.offsetX, row.offsetY,
                                             row.eyeX, row.eyeY, row.eyeZ);
    const std::array<float, 4> clip = transform({row.pixel[0], row.pixel[1], 0, 1}, m);
    // For a point on the screen plane, w is its distance from the eye. The half-size row expects
    // the same distance, since the parameters still come from 1280x720.
    EXPECT_NEAR(clip[3], params.eyeDistance, 1e-2f);
    EXPECT_NEAR(clip[0] / clip[3], row.ndc[0], 1e-4f);
    EXPECT_NEAR(clip[1] / clip[3], row.ndc[1], 1e-4f);
  }
}

// The column is anchor % 3 and the row anchor / 3, each less 1 and multiplied by half the size.
// Anchor 5 is column 2, row 1, so its offset is 640, 0. The values -1 and 9 lie just outside the
// grid on either side and give the centre, like anchor 4.
TEST(GuiFitting, LayerAnchorOffsetsReadTheGridLeftToRightTopToBottom) {
  const struct {
    int32_t anchor;
    std::array<float, 2> offset;
  } rows[] = {{0, {-640, -360}}, {1, {0, -360}}, {2, {640, -360}}, {3, {-640, 0}}, {4, {0, 0}},
              {5, {640, 0}},     {6, {-640, 360}}, {7, {0, 360}},  {8, {640, 360}}, {9, {0, 0}},
              {-1, {0, 0}}};
  for (const auto& row : rows) EXPECT_EQ(layerAnchorOffset(row.anchor, 1280, 720), row.offset) << row.anchor;
}

TEST(GuiFitting, GreyAndColourFilterMatrices) {
  // Red and green with a single colour channel set read out one row of the matrix each, so the
  // expected numbers are the matrix's own weights. Blue has alpha 0.5, so a filter that writes a
  // fixed alpha of 1 would fail.
  const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 0.5f};
  const struct {
    const char* name;
    GuiMatrix matrix;
    std::array<float, 4> input, output;
  } rows[] = {
      {"grey of red", grayColorMatrix(), red, {0.212671f, 0.212671f, 0.212671f, 1}},
      {"grey of green", grayColorMatrix(), green, {0.715160f, 0.715160f, 0.715160f, 1}},
      {"protanopia of green", colorFilterMatrix(1), green, {1.052583f, 0.786281f, -0.048116f, 1}},
      {"deuteranopia of red", colorFilterMatrix(2), red, {0.367322f, 0.280085f, -0.011820f, 1}},
      {"tritanopia of blue, alpha kept", colorFilterMatrix(3), blue, {-0.178779f, 0.147602f, 0.303900f, 0.5f}},
      {"mode 0 is the identity", colorFilterMatrix(0), blue, blue},
      {"mode 4 is the identity", colorFilterMatrix(4), green, green},
      {"mode -1 is the identity", colorFilterMatrix(-1), red, red},
  };
  // Filtered colours may leave the range 0 to 1, as with 1.052583 and -0.048116. The matrices do
  // not clamp, and neither does the helper.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::array<float, 4> out = transform(row.input, row.matrix);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], row.output[i], 1e-6f) << i;
  }
}

TEST(GuiFitting, TheFilterComesBeforeTheNodesOwnMatrix) {
  // A node matrix that swaps red and blue and halves alpha.
  GuiMatrix swap{};
  // In row k * 4 + column, this sends red input to the blue output, and the entry two lines down
  // sends blue to red.
  swap[0 * 4 + 2] = 1;
  swap[1 * 4 + 1] = 1;
  swap[2 * 4 + 0] = 1;
  swap[15] = 0.5f;
  const std::array<float, 4> green{0, 1, 0, 1};
  const struct {
    int32_t mode;
    std::array<float, 4> output;
  } rows[] = {
      {0, {0, 1, 0, 0.5f}},
      {1, {-0.048116f, 0.786281f, 1.052583f, 0.5f}},
      {5, {0, 1, 0, 0.5f}},
  };
  // Mode 1 turns green into 1.052583, 0.786281, -0.048116, and the swap then exchanges the first
  // and third. In the other order the swap would leave green as it is and the two outer values
  // would come out the other way round. Modes 0 and 5 have no filter, which leaves the node matrix
  // alone.
  for (const auto& row : rows) {
    const std::array<float, 4> out = transform(green, filteredColorMatrix(row.mode, swap));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], row.output[i], 1e-6f) << row.mode << " " << i;
  }
}

}  // namespace
}  // namespace mk::gui
