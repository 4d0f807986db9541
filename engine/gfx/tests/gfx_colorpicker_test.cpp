// The colour and object-id picker on the software GPU: the colour and the object id of a known texel
// are read back in the frame after the copy, the id through the id table of the frame that copied
// it; a second pick in one frame reads nothing back; a position outside the source gives zeros; the
// pick position of (u, v) stays inside the image for u, v below 0, at 1 and NaN.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/context.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kWidth = 24, kHeight = 10;

class ColorPickerTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // Colour (x * 10, y * 20, 200, 255); id (y * 100 + x) % 7.
    std::vector<uint8_t> colours(size_t(kWidth) * kHeight * 4);
    std::vector<uint32_t> ids(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint8_t* c = &colours[(size_t(y) * kWidth + x) * 4];
        c[0] = uint8_t(x * 10), c[1] = uint8_t(y * 20), c[2] = 200, c[3] = 255;
        ids[size_t(y) * kWidth + x] = (y * 100 + x) % 7;
      }
    colours_.reset(new zuTexture);
    colours_->create2DWithData(device_, zvkFormat::R8G8B8A8_UNORM, kWidth, kHeight, colours.data(), "final");
    ids_.reset(new zuTexture);
    ids_->create2DWithData(device_, zvkFormat::R32_UINT, kWidth, kHeight, ids.data(), "RT3 |R: ID");
    ASSERT_TRUE(picker_.initialize(device_, nullptr, nullptr));
    picker_.finalResult_ = colours_.get();
    picker_.idChannel_ = ids_.get();
  }
  void TearDown() override {
    picker_.terminate();
    colours_ = nullptr;
    ids_ = nullptr;
    collect();
    GfxDeviceTest::TearDown();
  }
  // One frame: both picks recorded, submitted and finished.
  void frame(int64_t number, const std::vector<uint32_t>& table) {
    picker_.frame = number;
    picker_.idData_ = table.data();
    picker_.idCount = uint32_t(table.size());
    recordAndWait(device_, [&](zuContext* context) {
      for (int32_t mode : {0, 1}) {
        picker_.mode = mode;
        picker_.render(device_, context, nullptr);
      }
    });
  }

  zuColorPicker picker_;
  zuGrab<zuTexture> colours_, ids_;
};

TEST_F(ColorPickerTest, TheColourAndIdOfAKnownTexelArriveAFrameLaterThroughTheCopyingFramesTable) {
  const std::vector<uint32_t> first = {0, 1001, 1002, 1003, 1004, 1005, 1006};
  const std::vector<uint32_t> second = {0, 2001, 2002, 2003, 2004, 2005, 2006};
  picker_.setPickSize(0, 13, 4);   // colour (130, 80, 200, 255)
  picker_.setPickSize(1, 5, 3);    // id (300 + 5) % 7 = 4
  frame(1, first);
  EXPECT_TRUE(picker_.colorResultPending());
  EXPECT_TRUE(picker_.objectIdResultPending());
  EXPECT_EQ(picker_.getPickedObjectId(), 0u);   // nothing read yet
  EXPECT_EQ(picker_.result()->readBacks, 0u);

  // The next frame reads the first frame's texels back; its table is another one.
  frame(2, second);
  const std::array<float, 4> colour = picker_.getPickedColor();
  const float want[4] = {130 / 255.0f, 80 / 255.0f, 200 / 255.0f, 1.0f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(colour[k], want[k]) << k;
  EXPECT_EQ(picker_.getPickedObjectId(), 1004u);   // entry 4 of the first frame's table
  EXPECT_EQ(picker_.result()->readBacks, 2u);

  // The frame after: the second frame's copy through its own table.
  frame(3, first);
  EXPECT_EQ(picker_.getPickedObjectId(), 2004u);

  // Record 0 (nothing drawn) and a record past the table are the texel itself.
  const struct {
    uint32_t x, y, id;
  } rows[] = {{7, 0, 0}, {7, 1, (100 + 7) % 7}};   // 0, and 2 past the table
  const std::vector<uint32_t> shortTable = {0, 3001};
  for (const auto& r : rows) {
    picker_.setPickSize(1, int32_t(r.x), int32_t(r.y));
    frame(4, shortTable);
    frame(5, shortTable);
    EXPECT_EQ(picker_.getPickedObjectId(), r.id) << r.x << "," << r.y;
  }
}

TEST_F(ColorPickerTest, ASecondPickInOneFrameReadsNothingBackAndAPositionOutsideGivesZeros) {
  const std::vector<uint32_t> table = {0, 11, 12, 13, 14, 15, 16};
  picker_.setPickSize(0, 2, 2);
  picker_.setPickSize(1, 2, 2);   // id (200 + 2) % 7 = 6
  frame(1, table);
  frame(1, table);   // the same frame again: its copy has not run yet
  EXPECT_EQ(picker_.result()->readBacks, 0u);
  EXPECT_TRUE(picker_.objectIdResultPending());
  frame(2, table);
  EXPECT_EQ(picker_.getPickedObjectId(), 16u);

  picker_.setPickSize(0, int32_t(kWidth), 0);
  picker_.setPickSize(1, 0, int32_t(kHeight));
  frame(3, table);
  EXPECT_FALSE(picker_.colorResultPending());
  EXPECT_FALSE(picker_.objectIdResultPending());
  EXPECT_EQ(picker_.getPickedObjectId(), 0u);
  EXPECT_EQ(picker_.getPickedColor(), (std::array<float, 4>{}));
  frame(4, table);   // nothing pending: the zeros stay
  EXPECT_EQ(picker_.getPickedObjectId(), 0u);
}

TEST(ColorPickerPosition, UAndVAreClampedBelowOneWithNaNAsZeroBeforeTheTexelIsFormed) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float u, v;
    uint32_t x, y;
  } rows[] = {
      {0.5f, 0.25f, 150, 25}, {-1.0f, -1.0f, 0, 0}, {nan, nan, 0, 0},    {1.0f, 1.0f, 299, 99},
      {0.999999f, 0.0f, 299, 0}, {inf, -inf, 299, 0}, {2.5f, nan, 299, 0}, {0.0f, 0.5f, 0, 50},
  };
  for (const auto& r : rows) {
    const std::array<uint32_t, 2> at = zuColorPicker::pickPosition(r.u, r.v, 300, 100);
    EXPECT_EQ(at[0], r.x) << r.u << "," << r.v;
    EXPECT_EQ(at[1], r.y) << r.u << "," << r.v;
  }
  EXPECT_EQ(zuColorPicker::pickPosition(1.0f, 1.0f, 0, 0), (std::array<uint32_t, 2>{0, 0}));
}

}  // namespace
}  // namespace gfx::testing
