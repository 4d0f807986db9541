#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mkmedia/src/theoraplayer/theoracolour.h"
#include "mkmedia/src/theoraplayer/theoraparalleldecode.h"

using namespace mk::theora;

namespace {

// Planes of a w x h picture with the given chroma subsampling, filled by the functions.
struct Planes {
  int w, h, sx, sy;
  std::vector<uint8_t> y, cb, cr;
  Planes(int width, int height, int shiftX, int shiftY) : w(width), h(height), sx(shiftX), sy(shiftY) {
    y.resize(size_t(w * h));
    cb.resize(size_t((w >> sx) * (h >> sy)));
    cr.resize(cb.size());
  }
  int cw() const { return w >> sx; }
  Picture picture() const {
    Picture p;
    p.plane[0] = {y.data(), w, w, h};
    p.plane[1] = {cb.data(), cw(), cw(), h >> sy};
    p.plane[2] = {cr.data(), cw(), cw(), h >> sy};
    p.chromaShiftX = sx;
    p.chromaShiftY = sy;
    return p;
  }
  uint8_t Y(int x, int r) const { return y[size_t(r * w + x)]; }
  uint8_t Cb(int x, int r) const { return cb[size_t((r >> sy) * cw() + (x >> sx))]; }
  uint8_t Cr(int x, int r) const { return cr[size_t((r >> sy) * cw() + (x >> sx))]; }
};

Planes randomPlanes(int w, int h, int sx, int sy, unsigned seed) {
  Planes p(w, h, sx, sy);
  std::mt19937 random(seed);
  for (auto* v : {&p.y, &p.cb, &p.cr}) {
    for (auto& b : *v) b = uint8_t(random());
  }
  return p;
}

// The studio-range conversion in floating point.
int channel(double v) { return int(std::clamp(std::floor(v), 0.0, 255.0)); }
int refRed(int y, int, int cr) { return channel(1.164 * (y - 16) + 1.596 * (cr - 128)); }
int refGreen(int y, int cb, int cr) { return channel(1.164 * (y - 16) - 0.391 * (cb - 128) - 0.813 * (cr - 128)); }
int refBlue(int y, int cb, int) { return channel(1.164 * (y - 16) + 2.018 * (cb - 128)); }

// Where each mode puts what: offsets of three channels in a pixel (-1 none).
struct Layout {
  int mode;
  int bytes;
  enum Kind { kRgb, kGrey, kGrey3, kYuv } kind;
  int first;  // offset of R (kRgb: R, G, B offsets below), Y, or Y/U/V start
  int r, g, b;
};

constexpr Layout kLayouts[] = {
    {kOutputRgb, 3, Layout::kRgb, 0, 0, 1, 2},    {kOutputRgbx, 4, Layout::kRgb, 0, 0, 1, 2},
    {kOutputXrgb, 4, Layout::kRgb, 1, 1, 2, 3},   {kOutputBgr, 3, Layout::kRgb, 0, 2, 1, 0},
    {kOutputBgrx, 4, Layout::kRgb, 0, 2, 1, 0},   {kOutputXbgr, 4, Layout::kRgb, 1, 3, 2, 1},
    {kOutputGrey, 1, Layout::kGrey, 0, 0, 0, 0},  {kOutputGrey3, 3, Layout::kGrey3, 0, 0, 0, 0},
    {kOutputGrey3x, 4, Layout::kGrey3, 0, 0, 0, 0}, {kOutputXgrey3, 4, Layout::kGrey3, 1, 0, 0, 0},
    {kOutputYuv, 3, Layout::kYuv, 0, 0, 0, 0},    {kOutputYuvx, 4, Layout::kYuv, 0, 0, 0, 0},
    {kOutputXyuv, 4, Layout::kYuv, 1, 0, 0, 0},
};

// Checks every pixel of a converted picture against the reference; pad bytes stay as they were (0).
void expectConverted(const Layout& l, const Planes& p, const std::vector<uint8_t>& out, int strideBytes) {
  for (int r = 0; r < p.h; ++r) {
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* px = out.data() + size_t(r) * size_t(strideBytes) + size_t(x * l.bytes);
      const int y = p.Y(x, r), cb = p.Cb(x, r), cr = p.Cr(x, r);
      int expected[4] = {0, 0, 0, 0};
      switch (l.kind) {
        case Layout::kRgb:
          expected[l.r] = refRed(y, cb, cr);
          expected[l.g] = refGreen(y, cb, cr);
          expected[l.b] = refBlue(y, cb, cr);
          break;
        case Layout::kGrey:
          expected[0] = y;
          break;
        case Layout::kGrey3:
          expected[l.first] = expected[l.first + 1] = expected[l.first + 2] = y;
          break;
        case Layout::kYuv:
          expected[l.first] = y;
          expected[l.first + 1] = cb;
          expected[l.first + 2] = cr;
          break;
      }
      const int tolerance = l.kind == Layout::kRgb ? 1 : 0;
      for (int i = 0; i < l.bytes; ++i) {
        ASSERT_NEAR(px[i], expected[i], tolerance) << "mode " << l.mode << " pixel " << x << "," << r << " byte " << i;
      }
    }
    // Bytes past the row's pixels belong to the stride and are not written.
    for (int i = p.w * l.bytes; i < strideBytes; ++i) ASSERT_EQ(out[size_t(r * strideBytes + i)], 0);
  }
}

TEST(MovieColour, EveryModeConvertsEveryPixelToItsLayout) {
  const Planes p = randomPlanes(6, 4, 1, 1, 11);
  for (const Layout& l : kLayouts) {
    ASSERT_EQ(bytesPerPixel(l.mode), l.bytes);
    const int stride = 8 * l.bytes;  // wider than the picture
    std::vector<uint8_t> out(size_t(stride * p.h), 0);
    convertRows(l.mode, p.picture(), out.data(), stride, 0, p.h);
    expectConverted(l, p, out, stride);
  }
  EXPECT_EQ(bytesPerPixel(0), 0);
  EXPECT_EQ(bytesPerPixel(14), 0);
}

TEST(MovieColour, StudioRangeLumaWithNeutralChromaSaturates) {
  const struct {
    uint8_t luma;
    uint8_t rgb;
  } cases[] = {{0, 0}, {16, 0}, {17, 1}, {128, 130}, {235, 254}, {236, 255}, {255, 255}};
  for (const auto& c : cases) {
    Planes p(2, 2, 1, 1);
    std::fill(p.y.begin(), p.y.end(), c.luma);
    p.cb[0] = p.cr[0] = 128;
    for (int mode : {int(kOutputRgb), int(kOutputBgrx)}) {
      std::vector<uint8_t> out(size_t(4 * 2 * 2), 0);
      convertRows(mode, p.picture(), out.data(), 2 * bytesPerPixel(mode), 0, 2);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(out[size_t(i)], c.rgb) << "luma " << int(c.luma) << " mode " << mode;
    }
  }
}

TEST(MovieColour, ExtremeCornersOfYCbCrSaturateInsideTheTable) {
  // Encoders emit full-range samples; each corner of the Y'CbCr cube, the first luma and blue-difference
  // values whose blue passes the end of the saturation table and the last ones that do not convert like
  // the reference in every mode.
  const struct {
    uint8_t y, cb, cr;
  } cases[] = {{0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},   {255, 0, 0},
               {255, 0, 255},   {255, 255, 0},   {255, 255, 255}, {236, 255, 128}, {235, 255, 128},
               {255, 244, 128}, {255, 243, 128}};
  for (const auto& c : cases) {
    Planes p(4, 2, 1, 1);
    std::fill(p.y.begin(), p.y.end(), c.y);
    std::fill(p.cb.begin(), p.cb.end(), c.cb);
    std::fill(p.cr.begin(), p.cr.end(), c.cr);
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr));
      const int stride = p.w * l.bytes;
      std::vector<uint8_t> out(size_t(stride * p.h), 0);
      convertRows(l.mode, p.picture(), out.data(), stride, 0, p.h);
      expectConverted(l, p, out, stride);
    }
  }
}

TEST(MovieColour, SubsampledAndFullChromaUseTheirOwnSamples) {
  // 4:2:2 (chroma halved across only) and 4:4:4 (none): each pixel takes its own chroma sample.
  for (const auto& [sx, sy] : {std::pair{1, 0}, std::pair{0, 0}, std::pair{1, 1}}) {
    const Planes p = randomPlanes(10, 6, sx, sy, unsigned(5 + sx * 2 + sy));
    for (const Layout& l : kLayouts) {
      const int stride = p.w * l.bytes;
      std::vector<uint8_t> out(size_t(stride * p.h), 0);
      convertRows(l.mode, p.picture(), out.data(), stride, 0, p.h);
      expectConverted(l, p, out, stride);
    }
  }
}

TEST(MovieColour, SplitConversionEqualsSingle) {
  ParallelDecode pool;
  const Planes p = randomPlanes(64, 38, 1, 1, 3);
  for (int mode : {int(kOutputRgb), int(kOutputRgbx), int(kOutputXrgb)}) {
    const int stride = p.w * bytesPerPixel(mode);
    std::vector<uint8_t> single(size_t(stride * p.h), 0), split(single.size(), 0);
    convertRows(mode, p.picture(), single.data(), stride, 0, p.h);
    pool.convertSplit(mode, p.picture(), split.data(), stride);
    EXPECT_EQ(single, split) << "mode " << mode;
  }
}

}  // namespace
