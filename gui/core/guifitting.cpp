/*
 * Fits a fixed-size design to a screen and builds the matrices that draw it. computeFittedSize is
 * the base of the first half: it takes the screen sides, applies the aspect limits and yields one
 * scale, from which the anchored points and the content rectangle follow. computeLetterboxBars
 * takes such a rectangle and fills the rest with bars. The second half composes 4 x 4 matrices in
 * row-vector order, so the leftmost factor of a product acts first.
 */
#include "gui/core/guifitting.h"

#include <algorithm>
#include <cmath>

namespace mk::gui {

namespace {

// Half of the 45-degree vertical field of view, in radians. The eye distance and the projection
// must share it, or the plane at that distance would no longer fill the screen height.
constexpr float kHalfFieldOfView = 22.5f * 3.14159265358979f / 180.0f;

// An odd value goes up by one, so 1079 becomes 1080; even values and 0 stay.
int32_t roundUpToEven(int32_t value) { return (value & 1) ? value + 1 : value; }

struct Vec3 {
  float x, y, z;
};

Vec3 subtract(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalise(const Vec3& v) {
  const float length = std::sqrt(dot(v, v));
  // A zero vector has no direction; returning it as it is avoids dividing by zero and spreading
  // NaN through the view matrix.
  if (length == 0.0f) return v;
  return {v.x / length, v.y / length, v.z / length};
}

// Right-handed look-at: the camera's z axis points from the target back to the eye.
GuiMatrix lookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  const Vec3 zAxis = normalise(subtract(eye, target));
  const Vec3 xAxis = normalise(cross(up, zAxis));
  // Needs no normalising: the cross product of two perpendicular unit vectors has length 1.
  const Vec3 yAxis = cross(zAxis, xAxis);
  // The axes stand in the columns, so that p x M takes the dot product of p with each axis. The
  // last row moves the eye to the origin.
  return {xAxis.x, yAxis.x, zAxis.x, 0.0f,  //
          xAxis.y, yAxis.y, zAxis.y, 0.0f,  //
          xAxis.z, yAxis.z, zAxis.z, 0.0f,  //
          -dot(xAxis, eye), -dot(yAxis, eye), -dot(zAxis, eye), 1.0f};
}

// A colour matrix from the weights of the input r, g, b that make each output channel.
GuiMatrix colorMatrix(const float (&outputs)[3][3]) {
  // Starting from the identity lets alpha pass through unchanged, as the loops write only the 3 x
  // 3 colour part.
  GuiMatrix m = identityMatrix();
  // The table is transposed on the way in: outputs[0][1], the weight of green in red, lands in
  // m[4].
  for (int output = 0; output < 3; ++output)
    for (int input = 0; input < 3; ++input) m[input * 4 + output] = outputs[output][input];
  return m;
}

// The mode must be 1 to 3, because it indexes the table unchecked; both callers test it first. The
// table is built on the first call.
const GuiMatrix& filterMatrix(int32_t mode) {
  static const GuiMatrix filters[3] = {
      colorMatrix({{0.152286f, 1.052583f, -0.204868f},
                   {0.114503f, 0.786281f, 0.099222f},
                   {-0.038820f, -0.048116f, 1.051998f}}),
      colorMatrix({{0.367322f, 0.860646f, -0.227968f},
                   {0.280085f, 0.672501f, 0.047413f},
                   {-0.011820f, 0.042940f, 0.968881f}}),
      colorMatrix({{1.255280f, -0.076749f, -0.178779f},
                   {-0.078411f, 0.930809f, 0.147602f},
                   {0.004733f, 0.691367f, 0.303900f}}),
  };
  return filters[mode - 1];
}

}  // namespace

GuiScreenGeometry GuiScreenGeometry::forScreen(int32_t width, int32_t height) {
  GuiScreenGeometry screen;
  screen.setSize(width, height);
  return screen;
}

// Leaves aspectLimits and aspectPair as they were.
void GuiScreenGeometry::setSize(int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
  const int32_t longer = std::max(newWidth, newHeight), shorter = std::min(newWidth, newHeight);
  if (newWidth == 0 && newHeight == 0) {
    landscapeSize = {0, 0};
    portraitSize = {0, 0};
  } else {
    landscapeSize = {longer, shorter};
    portraitSize = {shorter, longer};
  }
}

GuiFittedSize computeFittedSize(const GuiScreenGeometry& screen, int32_t designWidth, int32_t designHeight) {
  GuiFittedSize fitted;
  // A square design counts as landscape.
  const bool landscapeDesign = designHeight <= designWidth;
  const std::array<int32_t, 2>& size = landscapeDesign ? screen.landscapeSize : screen.portraitSize;
  int32_t w = roundUpToEven(size[0]), h = roundUpToEven(size[1]);
  // Puts the sides back in the screen's own order when the design is turned the other way. A 960 x
  // 1280 design on a 1280 x 720 screen starts from (720, 1280) and ends with w 1280 and h 720.
  if ((landscapeDesign && screen.width < screen.height) || (!landscapeDesign && screen.width > screen.height))
    std::swap(w, h);
  fitted.width = fitted.limitedWidth = w;
  fitted.height = fitted.limitedHeight = h;

  const int32_t first = screen.aspectLimits[0], second = screen.aspectLimits[1];
  if (first > 0 || second > 0) {
    const float fw = float(w), fh = float(h);
    const float ratio = landscapeDesign ? fw / fh : fh / fw;
    // The first limit caps the ratio. With 720 the widest is 1280 / 720 = 1.778, so a 2400 x 1080
    // screen (2.22) is limited to a width of 1920. Adding 0.5 makes the cast round to nearest.
    if (first > 0 && ratio > float(kGuiReferenceWidth) / float(first)) {
      const float widest = float(kGuiReferenceWidth) / float(first);
      if (landscapeDesign)
        fitted.limitedWidth = int32_t(widest * fh + 0.5f);
      else
        fitted.limitedHeight = int32_t(widest * fw + 0.5f);
      fitted.limited = true;
    } else if (second > 0 && second >= first && float(kGuiReferenceWidth) / float(second) > ratio) {
      // The second limit is the lower bound of the ratio. With 960 it is 1.333, so a 1280 x 1024
      // screen (1.25) is limited to a height of 960.
      const float narrowest = float(kGuiReferenceWidth) / float(second);
      if (landscapeDesign)
        fitted.limitedHeight = int32_t(fw / narrowest + 0.5f);
      else
        fitted.limitedWidth = int32_t(fh / narrowest + 0.5f);
      fitted.limited = true;
    }
  }
  // The larger quotient makes the design cover the area: 1280 x 960 over 1920 x 1080 gives
  // max(1.5, 1.125) = 1.5. Both design sides must be non-zero.
  fitted.scale = std::max(float(fitted.limitedWidth) / float(designWidth),
                          float(fitted.limitedHeight) / float(designHeight));
  return fitted;
}

float computeFitScale(const GuiScreenGeometry& screen, int32_t designWidth, int32_t designHeight) {
  return computeFittedSize(screen, designWidth, designHeight).scale;
}

std::array<float, 4> computeAnchoredPosition(const GuiScreenGeometry& screen, float x, float y, float offset,
                                             int32_t designWidth, int32_t designHeight, uint32_t anchor) {
  const GuiFittedSize fitted = computeFittedSize(screen, designWidth, designHeight);
  const float s = fitted.scale, w = float(designWidth), h = float(designHeight);
  // Half the surplus, negated, centres the scaled design on the whole screen rather than on the
  // limited area.
  const float translateX = (w * s - float(fitted.width)) * -0.5f;
  const float translateY = (h * s - float(fitted.height)) * -0.5f;

  float correction = 0.0f;
  // The middle row, 3 to 5, and values above 8 get no correction.
  const bool topRow = anchor <= 2, bottomRow = anchor >= 6 && anchor <= 8;
  if (topRow || bottomRow) {
    const float t = screen.aspectPair[0], u = screen.aspectPair[1];
    // Half the height that the limited area has beyond the aspect pair, in design units. For 1920
    // x 1200, 16:9 and scale 1.5 it is (1200 - 1080) * 0.5 / 1.5 = 40, which the final scaling
    // turns into 60 pixels.
    const float edge = (float(fitted.limitedHeight) - float(fitted.limitedWidth) / t * u) * 0.5f / s;
    const float quarter = (h * s - w / t * u) * 0.25f;
    if (topRow && y >= quarter) correction = -edge;
    if (bottomRow && h * s - quarter >= offset + y) correction = edge;
  }
  return {x * s + translateX, (y + correction) * s + translateY, 0.0f, 1.0f};
}

GuiScreenRect getContentScreenRect(const GuiScreenGeometry& screen) {
  GuiScreenRect out{0, 0, screen.width, screen.height};
  const bool landscape = screen.height <= screen.width;
  const int32_t designWidth = landscape ? kGuiReferenceWidth : kGuiReferenceHeight;
  const int32_t designHeight = landscape ? kGuiReferenceHeight : kGuiReferenceWidth;
  const GuiFittedSize fitted = computeFittedSize(screen, designWidth, designHeight);
  if (!fitted.limited) return out;
  const float s = fitted.scale;
  // With a first limit of 720 on a 2400 x 1080 screen the scale is 1.5. The x shift is (1920 -
  // 2400) * -0.5 = 240 and the y shift is -180, so the result is (240, 0, 2160, 1080).
  const float translateX = (float(designWidth) * s - float(fitted.width)) * -0.5f;
  const float translateY = (float(designHeight) * s - float(fitted.height)) * -0.5f;
  // The corners of a scaled and moved rectangle: its box is the two opposite corners.
  const float left = translateX, right = float(designWidth) * s + translateX;
  const float top = translateY, bottom = float(designHeight) * s + translateY;
  // The design may overrun the screen on its cut side, hence the clamps to the screen's edges.
  out[0] = int32_t(std::max(0.0f, std::min(left, right)));
  out[1] = int32_t(std::max(0.0f, std::min(top, bottom)));
  out[2] = int32_t(std::min(float(screen.width), std::max(left, right)));
  out[3] = int32_t(std::min(float(screen.height), std::max(top, bottom)));
  return out;
}

GuiAspectLimits applyAspectLimits(const GuiAspectLimits& current, int32_t a, int32_t b, int32_t c, int32_t d,
                                  bool ownFontMode) {
  GuiAspectLimits result = current;
  if (!ownFontMode) {
    // When both pairs are negative this test wins, and the negative (c, d) become the limits;
    // computeFittedSize treats limits below 1 as none.
    if (a < 0 && b < 0) {
      result.orientationLock = 1;
      a = c;
      b = d;
    } else if (c < 0 && d < 0) {
      result.orientationLock = 2;
    }
  }
  result.limits = {a, b};
  // Tests the limit after a possible swap, so a c of 720 that replaced a selects 16:9 as well.
  if (a == 590)
    result.aspectPair = {2.169f, 1.0f};
  else if (a == 720)
    result.aspectPair = {16.0f, 9.0f};
  return result;
}

bool isLetterboxed(bool letterboxCheck, bool landscape, int32_t orientationLock, const GuiScreenGeometry& screen) {
  if (!letterboxCheck) return false;
  if (landscape && orientationLock == 2) return false;
  if (!landscape && orientationLock == 1) return false;
  if (landscape && orientationLock == 1) {
    // A second limit of 0 stands for an endless ratio, wider than any screen.
    const int32_t second = screen.aspectLimits[1];
    if (second == 0) return false;
    // The division needs a non-zero height. With a second limit of 960, a 1280 x 1024 screen (1.25
    // against 1.333) is not letterboxed, while 1920 x 1080 is.
    if (screen.height != 0 &&
        float(kGuiReferenceWidth) / float(second) > float(screen.width) / float(screen.height))
      return false;
  }
  return true;
}

GuiBars computeLetterboxBars(const GuiScreenRect& content, int32_t width, int32_t height) {
  GuiBars result;
  const float x0 = float(content[0]), y0 = float(content[1]), x1 = float(content[2]), y1 = float(content[3]);
  // Content (240, 0, 2160, 1080) on a 2400 x 1080 screen gives the bars (0, 0, 240, 1080) and
  // (2160, 0, 2400, 1080). The two blocks add at most two bars each, which the array of four
  // holds.
  if (content[0] > 0) {
    result.bars[result.count++] = {0.0f, 0.0f, x0, y1 - y0, true};
    if (content[2] < width) result.bars[result.count++] = {x1, 0.0f, float(width), y1 - y0, false};
  }
  if (content[1] > 0) {
    result.bars[result.count++] = {0.0f, 0.0f, x1 - x0, y0, true};
    if (content[3] < height) result.bars[result.count++] = {0.0f, y1, x1 - x0, float(height), false};
  }
  return result;
}

uint32_t packBarColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Clamping before the shift keeps a channel out of its neighbour's bits. (255, 128, 0, 300)
  // packs to 0xFF0080FF.
  const auto byte = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

GuiProjectionParams computeProjectionParams(int32_t width, int32_t height) {
  const float h = float(height);
  // A height of 1080 gives a line scale of 1.5; a height of 720 gives 1 and an eye distance of
  // about 869.
  return {float(width), h, h / 720.0f, h / (std::tan(kHalfFieldOfView) * 2.0f)};
}

GuiMatrix perspectiveProjection(int32_t width, int32_t height, bool keepAspect) {
  const float cotangent = 1.0f / std::tan(kHalfFieldOfView);
  const float aspect = keepAspect && height != 0 ? float(width) / float(height) : 1.0f;
  // The -1 in the third row makes w equal to -z, so visible points have a negative z. Depth after
  // the division runs from -1 at the near plane to 1 at the far one.
  return {cotangent / aspect, 0.0f, 0.0f, 0.0f,  //
          0.0f, cotangent, 0.0f, 0.0f,           //
          0.0f, 0.0f, -1.0000668f, -1.0f,        //
          0.0f, 0.0f, -0.20000666f, 0.0f};
}

GuiMatrix screenOrthographic(int32_t width, int32_t height) {
  // With these limits depth is 0.5 - z / 4000: z 2000 gives 0 and z -2000 gives 1.
  constexpr float kNear = -2000.0f, kFar = 2000.0f;
  const float w = width != 0 ? float(width) : 1.0f, h = height != 0 ? float(height) : 1.0f;
  // Right-handed, as the perspective: depth runs towards the viewer.
  return {2.0f / w, 0.0f, 0.0f, 0.0f,            //
          0.0f, -2.0f / h, 0.0f, 0.0f,           //
          0.0f, 0.0f, 1.0f / (kNear - kFar), 0.0f,  //
          -1.0f, 1.0f, kNear / (kNear - kFar), 1.0f};
}

std::array<float, 2> layerAnchorOffset(int32_t anchor, int32_t width, int32_t height) {
  if (anchor < 0 || anchor > 8) return {0.0f, 0.0f};
  const float halfWidth = float(width) / 2.0f, halfHeight = float(height) / 2.0f;
  // The remainder picks the column and the quotient the row. Anchor 5 on 1280 x 720 gives (640,
  // 0), and anchor 4 gives (0, 0).
  return {float(anchor % 3 - 1) * halfWidth, float(anchor / 3 - 1) * halfHeight};
}

GuiMatrix lookAtViewProjection(const GuiProjectionParams& params, const GuiMatrix& projection, int32_t width,
                               int32_t height, float offsetX, float offsetY, float eyeX, float eyeY, float eyeZ) {
  const float k = params.lineScale;
  // With eyeZ 0 the camera stands at a negative z and looks towards the plane z = 0. The downward
  // up vector below matches screen y, which grows downwards.
  const Vec3 eye{k * eyeX, k * eyeY, k * eyeZ - params.eyeDistance};
  const Vec3 target{k * offsetX, k * offsetY, 0.0f};
  const GuiMatrix view = lookAt(eye, target, {0.0f, -1.0f, 0.0f});
  GuiMatrix toCentre = identityMatrix();
  toCentre[12] = -float(width) / 2.0f;
  toCentre[13] = -float(height) / 2.0f;
  // Equal sizes make this the identity. It comes after the projection, so it stretches the picture
  // without changing the perspective.
  GuiMatrix rescale = identityMatrix();
  rescale[0] = width != 0 ? params.width / float(width) : 1.0f;
  rescale[5] = height != 0 ? params.height / float(height) : 1.0f;
  return multiplyMatrix(multiplyMatrix(multiplyMatrix(toCentre, view), projection), rescale);
}

GuiMatrix identityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

GuiMatrix multiplyMatrix(const GuiMatrix& a, const GuiMatrix& b) {
  GuiMatrix out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
      out[row * 4 + column] = sum;
    }
  return out;
}

const GuiMatrix& grayColorMatrix() {
  // Three equal rows give every output channel the same value, and the weights add up to 1, so
  // white stays white.
  static const GuiMatrix gray = colorMatrix({{0.212671f, 0.715160f, 0.072169f},
                                             {0.212671f, 0.715160f, 0.072169f},
                                             {0.212671f, 0.715160f, 0.072169f}});
  return gray;
}

GuiMatrix colorFilterMatrix(int32_t mode) {
  if (mode < 1 || mode > 3) return identityMatrix();
  return filterMatrix(mode);
}

GuiMatrix filteredColorMatrix(int32_t mode, const GuiMatrix& matrix) {
  if (mode < 1 || mode > 3) return matrix;
  // The filter is the left factor, so it acts on the colour before the node's own matrix does.
  return multiplyMatrix(filterMatrix(mode), matrix);
}

}  // namespace mk::gui
