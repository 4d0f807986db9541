#pragma once

// The geometry of a GUI manager's screen as plain functions: fitting a design of fixed size to a
// screen of any size and aspect, anchored points, the content rectangle, the letterbox test and bars,
// the perspective and orthographic projections, the look-at camera of layers placed in 3-D, and the
// grey and colour-filter matrices. The manager keeps the state; these functions only compute.
//
// Matrices are 4 x 4 floats, row by row, in row-vector convention (a point p maps to p x M). Colour
// matrices have one row per input channel (r, g, b, a) and one column per output channel.

#include <array>
#include <cstdint>

namespace mk::gui {

using GuiMatrix = std::array<float, 16>;
// (x0, y0, x1, y1) in screen pixels.
using GuiScreenRect = std::array<int32_t, 4>;

// Designs are authored for this width; a height is a number of lines at that width.
constexpr int32_t kGuiReferenceWidth = 1280;
// The reference design of the content rectangle: 1280 x 960 (4:3), turned for a portrait screen.
constexpr int32_t kGuiReferenceHeight = 960;

// What the fitting reads of a manager.
struct GuiScreenGeometry {
  int32_t width = 0;
  int32_t height = 0;
  std::array<int32_t, 2> landscapeSize{0, 0};  // (longer side, shorter side)
  std::array<int32_t, 2> portraitSize{0, 0};   // (shorter side, longer side)
  // A limit L stands for the aspect 1280 : L; 0 is no limit.
  std::array<int32_t, 2> aspectLimits{0, 0};
  std::array<float, 2> aspectPair{16.0f, 9.0f};

  // A screen of that size, its landscape and portrait sizes filled in; no limits.
  static GuiScreenGeometry forScreen(int32_t width, int32_t height);
  // landscapeSize and portraitSize from the size: (longer, shorter) and (shorter, longer); both
  // zero for a 0 x 0 screen.
  void setSize(int32_t newWidth, int32_t newHeight);
};

// A design fitted to the screen.
struct GuiFittedSize {
  // The screen size in the design's orientation, each side rounded up to even.
  int32_t width = 0;
  int32_t height = 0;
  // The same after the aspect limits; equal to the above when no limit applied.
  int32_t limitedWidth = 0;
  int32_t limitedHeight = 0;
  bool limited = false;
  // The design covers the limited area; the side that is too long is cut.
  float scale = 1.0f;
};

GuiFittedSize computeFittedSize(const GuiScreenGeometry& screen, int32_t designWidth, int32_t designHeight);
float computeFitScale(const GuiScreenGeometry& screen, int32_t designWidth, int32_t designHeight);
// A design point moved for its anchor (0-8: a 3 x 3 grid read left to right, top to bottom; rows 0
// and 2 keep to the screen's top and bottom edges) and placed on the screen: (x, y, 0, 1).
std::array<float, 4> computeAnchoredPosition(const GuiScreenGeometry& screen, float x, float y, float offset,
                                             int32_t designWidth, int32_t designHeight, uint32_t anchor);
// The part of the screen that the 4:3 reference design covers once the limits apply; the whole
// screen when nothing was limited.
GuiScreenRect getContentScreenRect(const GuiScreenGeometry& screen);

// What setAspectLimits leaves in a manager.
struct GuiAspectLimits {
  std::array<int32_t, 2> limits{0, 0};
  // 0 none, 1 or 2 when a negative pair asked for one orientation only.
  int32_t orientationLock = 0;
  std::array<float, 2> aspectPair{16.0f, 9.0f};
};
// Without the own-font mode a negative pair locks the orientation: (a, b) negative takes (c, d) and
// lock 1; else (c, d) negative gives lock 2. A first limit of 590 or 720 selects its aspect pair;
// other values keep `current`'s pair, as they keep its lock when no pair is negative.
GuiAspectLimits applyAspectLimits(const GuiAspectLimits& current, int32_t a, int32_t b, int32_t c, int32_t d,
                                  bool ownFontMode);

bool isLetterboxed(bool letterboxCheck, bool landscape, int32_t orientationLock, const GuiScreenGeometry& screen);

// One bar of the present step: (x0, y0, x1, y1) in screen pixels; the first of each pair is drawn
// after a fresh drawing set-up.
struct GuiBar {
  float x0, y0, x1, y1;
  bool firstOfPair;
};
struct GuiBars {
  std::array<GuiBar, 4> bars{};
  int32_t count = 0;
};
// The bars round a content rectangle: the side bars (when x0 > 0) and then the top and bottom bars
// (when y0 > 0), each pair's second only when the content stops short of that edge.
GuiBars computeLetterboxBars(const GuiScreenRect& content, int32_t width, int32_t height);
// (r, g, b, a), each clamped to 0-255, as the drawing layer's 0xAABBGGRR word.
uint32_t packBarColor(int32_t r, int32_t g, int32_t b, int32_t a);

// The draw pass's camera values: width, height, height / 720, and the distance at which the screen
// height fills a 45-degree field of view.
struct GuiProjectionParams {
  float width = 0.0f;
  float height = 0.0f;
  float lineScale = 0.0f;
  float eyeDistance = 0.0f;
};
GuiProjectionParams computeProjectionParams(int32_t width, int32_t height);
// Right-handed perspective, vertical field of view 45 degrees, near 0.1, far 3000; aspect width /
// height when `keepAspect`, else 1.
GuiMatrix perspectiveProjection(int32_t width, int32_t height, bool keepAspect);
// One unit per pixel, (0, 0) at the top left, y down, z from -2000 to 2000 onto 0 to 1.
GuiMatrix screenOrthographic(int32_t width, int32_t height);
// The look-at offset of a layer in 3-D by its anchor (0-8); others (0, 0).
std::array<float, 2> layerAnchorOffset(int32_t anchor, int32_t width, int32_t height);
// The view-projection of a layer placed in 3-D: screen pixels moved to the centre, a camera at `eye`
// (in lines of 720, pulled back by the eye distance) looking at the offset, the projection, and a
// scale by (params size / current size) for a screen that changed since the draw pass.
GuiMatrix lookAtViewProjection(const GuiProjectionParams& params, const GuiMatrix& projection, int32_t width,
                               int32_t height, float offsetX, float offsetY, float eyeX, float eyeY, float eyeZ);

GuiMatrix identityMatrix();
// a x b.
GuiMatrix multiplyMatrix(const GuiMatrix& a, const GuiMatrix& b);
// Luminance of linear sRGB primaries.
const GuiMatrix& grayColorMatrix();
// The colour-vision filters of modes 1-3 (protanopia, deuteranopia, tritanopia); identity for any
// other mode.
GuiMatrix colorFilterMatrix(int32_t mode);
// What a node's colour matrix becomes under a filter mode: filter x matrix, or the matrix itself.
GuiMatrix filteredColorMatrix(int32_t mode, const GuiMatrix& matrix);

}  // namespace mk::gui
