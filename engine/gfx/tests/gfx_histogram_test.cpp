// The histogram task on the software GPU over a 1920 x 1080 output: a white picture puts every pixel
// into bin 255 of all four counters and a black one into bin 0, the last rows and columns of partial
// 16 x 16 groups included (1080 rows are 67.5 groups); the bins are cleared each render. Pictures of
// many values, many bins in every group, give each bin of each counter what a count of their pixels
// here gives.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/histogram.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

class HistogramTest : public ::testing::Test {
protected:
  void SetUp() override {
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(device_->initialise(settings));
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, 64, 64, 1.0f, 0.5f, 64, 64, 16));
    ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
    ASSERT_NE(task_.histogramBuffer(), nullptr);
  }
  void TearDown() override {
    task_.terminate();
    holder_.release();
    states_.release();
    device_->present(true);
    device_->terminate();
    delete device_;
  }
  // A picture of one RGBA8 value over the whole output.
  zuGrab<zuTexture> picture(uint8_t value) {
    const std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4, value);
    zuGrab<zuTexture> t(new zuTexture);
    t->create2DWithData(device_, zvkFormat::R8G8B8A8_UNORM, kWidth, kHeight, texels.data(), "picture");
    return t;
  }
  // The bins: 256 elements of red, green, blue and luma counters.
  std::vector<uint32_t> bins() {
    std::vector<uint32_t> words(zuHistogram::kBins * 4);
    EXPECT_EQ(zvkReadBuffer(task_.histogramBuffer()->getZvkBuffer(), 0, uint32_t(words.size() * 4), words.data()),
              zvkSUCCESS);
    return words;
  }

  zuDevice* device_ = nullptr;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuHistogram task_;
};

TEST_F(HistogramTest, AWhiteAndABlackPictureCountEveryPixelIntoBin255AndBin0) {
  const struct {
    uint8_t value;
    uint32_t bin;
  } rows[] = {{255, 255}, {0, 0}, {255, 255}};
  EXPECT_EQ(zuHistogram::groupsFor(kWidth), 120u);
  EXPECT_EQ(zuHistogram::groupsFor(kHeight), 68u);   // the last one half full
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.value));
    zuGrab<zuTexture> source = picture(r.value);
    task_.setSrc(source.get());
    recordAndWait(device_, [&](zuContext* context) {
      writeScreenSizes(context, holder_, kWidth, kHeight);
      task_.render(device_, context, device_->getBackBufferFramebuffer());
    });
    EXPECT_EQ(task_.lastGroupsX(), 120u);
    EXPECT_EQ(task_.lastGroupsY(), 68u);
    const std::vector<uint32_t> got = bins();
    for (uint32_t b = 0; b < zuHistogram::kBins; ++b)
      for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(got[b * 4 + c], b == r.bin ? kWidth * kHeight : 0u) << "bin " << b << " counter " << c;
    task_.setSrc(nullptr);
  }
}

// Pictures of many values, each texel's red, green and blue half a bin into their bins ((k + 0.5) /
// 255), every 16 x 16 group holding many bins, the partial groups of the last rows too: each bin of
// each counter holds what a count of the picture's texels here gives. In the grey picture the luma
// falls into the same bin as the three colours; in the coloured one the channels follow patterns of
// their own and the luma, which may lie at a bin's edge, is checked by its total.
TEST_F(HistogramTest, PicturesOfManyValuesGiveEachBinItsPixels) {
  using Bins = std::array<uint32_t, 3>;
  const struct {
    const char* what;
    Bins (*binsAt)(uint32_t x, uint32_t y);
    bool lumaByBin;
  } rows[] = {
      {"grey", [](uint32_t x, uint32_t y) { return Bins{(x + 3 * y) % 256, (x + 3 * y) % 256, (x + 3 * y) % 256}; },
       true},
      {"coloured", [](uint32_t x, uint32_t y) { return Bins{(x + 3 * y) % 256, (5 * x + y / 2) % 256, (x * y / 7) % 256}; },
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zuGrab<zuTexture> source = floatSource(device_, kWidth, kHeight, kWidth, kHeight, [&](uint32_t x, uint32_t y, float* rgba) {
      const Bins b = r.binsAt(x, y);
      for (int c = 0; c < 3; ++c) rgba[c] = (float(b[c]) + 0.5f) / 255.0f;
      rgba[3] = 1.0f;
    });
    std::vector<uint32_t> want(zuHistogram::kBins * 4, 0);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const Bins b = r.binsAt(x, y);
        for (uint32_t c = 0; c < 3; ++c) ++want[b[c] * 4 + c];
        if (r.lumaByBin) ++want[b[0] * 4 + 3];   // grey: the luma is the colours' own bin
      }
    task_.setSrc(source.get());
    recordAndWait(device_, [&](zuContext* context) {
      writeScreenSizes(context, holder_, kWidth, kHeight);
      task_.render(device_, context, device_->getBackBufferFramebuffer());
    });
    const std::vector<uint32_t> got = bins();
    uint32_t lumaTotal = 0;
    for (uint32_t b = 0; b < zuHistogram::kBins; ++b) {
      for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(got[b * 4 + c], want[b * 4 + c]) << "bin " << b << " counter " << c;
      if (r.lumaByBin) {
        EXPECT_EQ(got[b * 4 + 3], want[b * 4 + 3]) << "bin " << b << " luma";
      }
      lumaTotal += got[b * 4 + 3];
    }
    EXPECT_EQ(lumaTotal, kWidth * kHeight);
    task_.setSrc(nullptr);
  }
}

}  // namespace
}  // namespace gfx::testing
