// The id-count programs on the software GPU: over a G-buffer id target holding two objects (and a
// few texels of an id past the counters), the clear zeroes the holder's id-count buffer and the count
// leaves in counter i the number of texels holding i, every texel of the target counted once, the
// partial 16-texel groups at its edges too.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr int32_t kCountShader = 7, kClearShader = 8, kIdCounts = 1, kIdTarget = 17;   // RT3
constexpr uint32_t kCounters = 16;   // the holder's raw buffer: 64 bytes
constexpr uint32_t kWidth = 37, kHeight = 21;

class IdCountTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(holder_.create(device_, 32, 32, 1.0f, 0.5f, 64, 64, 16));
    ASSERT_EQ(holder_.getDefaultTexture(kIdTarget)->getFormat(), zvkFormat::R32_UINT);
    // An id target as the G-buffer's (one 32-bit id a texel) whose sides are no multiple of 16.
    ids_.reset(new zuTexture);
    const std::vector<uint32_t> zero(size_t(kWidth) * kHeight, 0);
    ids_->create2DWithData(device_, zvkFormat::R32_UINT, kWidth, kHeight, zero.data(), "RT3 |R: ID");
    ASSERT_NE(ids_->getZvkTexture(), nullptr);
    counts_ = holder_.getBuffer(kIdCounts);
    ASSERT_NE(counts_, nullptr);
    for (int32_t shader : {kCountShader, kClearShader}) {
      ASSERT_NE(holder_.getComputeShader(shader), nullptr) << shader;
      zuPipelineCreateInfo info;
      info.setComputeShader(holder_.getComputeShader(shader));
      info.setComputeUnorderedAccess(0, counts_);
      if (shader == kCountShader) info.setComputeTexture(0, ids_.get(), -1);
      (shader == kCountShader ? count_ : clear_).reset(device_->createComputePipeline(info));
      ASSERT_TRUE(shader == kCountShader ? count_ : clear_) << shader;
    }
  }
  void TearDown() override {
    count_.reset();
    clear_.reset();
    ids_ = nullptr;
    holder_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  std::vector<uint32_t> counters() {
    std::vector<uint32_t> words(kCounters);
    EXPECT_EQ(zvkReadBuffer(counts_->getZvkBuffer(), 0, kCounters * 4, words.data()), zvkSUCCESS);
    return words;
  }

  // Object 1 a block at the top left, object 2 the bottom rows, id 40 (past the counters) a column,
  // 0 elsewhere, in the id target, and junk in the counters; the count each counter should get.
  std::vector<uint32_t> fillTargetAndJunkCounters() {
    const uint32_t w = kWidth, h = kHeight;
    std::vector<uint32_t> texels(size_t(w) * h, 0);
    std::vector<uint32_t> want(kCounters, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t id = 0;
        if (x == w - 1) id = 40;
        else if (x < 9 && y < 7) id = 1;
        else if (y + 3 >= h) id = 2;
        texels[size_t(y) * w + x] = id;
        if (id < kCounters) ++want[id];
      }
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{w, h, 1};
    EXPECT_EQ(zvkUpdateTexture(ids_->getZvkTexture(), &sub, &at, &extent, uint32_t(texels.size() * 4), texels.data()),
              zvkSUCCESS);
    const std::vector<uint32_t> junk(kCounters, 0xDEADu);
    EXPECT_EQ(zvkUpdateBuffer(counts_->getZvkBuffer(), 0, kCounters * 4, junk.data()), zvkSUCCESS);
    return want;
  }

  zuToolkitResourceHolder holder_;
  zuGrab<zuTexture> ids_;
  zuBuffer* counts_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> count_, clear_;
};

TEST_F(IdCountTest, TheClearZeroesEveryCounterAndTheCountGivesEachIdItsTexels) {
  const uint32_t w = kWidth, h = kHeight;
  const std::vector<uint32_t> want = fillTargetAndJunkCounters();
  recordAndWait(device_, [&](zuContext* context) {
    clear_->update(device_);
    context->bindPipeline(clear_.get());
    context->dispatch(1, 1, 1);
  });
  EXPECT_EQ(counters(), std::vector<uint32_t>(kCounters, 0));

  // Twice over the same target: the count adds to what the counters hold.
  for (uint32_t pass = 1; pass <= 2; ++pass) {
    recordAndWait(device_, [&](zuContext* context) {
      count_->update(device_);
      context->bindPipeline(count_.get());
      context->dispatch((w + 15) / 16, (h + 15) / 16, 1);
    });
    std::vector<uint32_t> expected = want;
    for (uint32_t& c : expected) c *= pass;
    EXPECT_EQ(counters(), expected) << pass;
  }
  EXPECT_EQ(want[1], 63u);
  EXPECT_EQ(want[2], 3 * (w - 1));
  EXPECT_EQ(want[0] + want[1] + want[2] + h, w * h);
}

// The pipeline's sets bound once serve every dispatch that follows, though the device unbinds a
// dispatch's views after it: the clear and two counts after one bind each leave the counts doubled.
TEST_F(IdCountTest, DispatchesAfterOneBindEachReadAndWriteTheBoundViews) {
  const std::vector<uint32_t> want = fillTargetAndJunkCounters();
  recordAndWait(device_, [&](zuContext* context) {
    clear_->update(device_);
    context->bindPipeline(clear_.get());
    context->dispatch(1, 1, 1);
    count_->update(device_);
    context->bindPipeline(count_.get());
    context->dispatch((kWidth + 15) / 16, (kHeight + 15) / 16, 1);
    context->dispatch((kWidth + 15) / 16, (kHeight + 15) / 16, 1);
  });
  std::vector<uint32_t> doubled = want;
  for (uint32_t& c : doubled) c *= 2;
  EXPECT_EQ(counters(), doubled);
}

}  // namespace
}  // namespace gfx::testing
