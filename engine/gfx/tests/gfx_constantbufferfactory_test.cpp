// The constant-buffer factory: offsets at the device's alignment, the move to the next 64 KiB
// block, the once-a-frame upload of the used blocks, refused sizes, and allocations from eight
// threads at once (run this binary under the ThreadSanitizer build too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/constantbufferfactory.h"

namespace gfx::testing {
namespace {

uint32_t gForcedAlignment = 0;

// A device whose capabilities report the alignment of the test's parameter (256 as zvk has it, or
// a forced 64).
class ConstantBufferFactoryTest : public GfxDeviceTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    gForcedAlignment = GetParam();
    zuDevice::setCapsOverride([](zvkDeviceCaps& caps) { caps.constantBufferOffsetAlignment = gForcedAlignment; });
    GfxDeviceTest::SetUp();
    zuDevice::setCapsOverride(nullptr);
    ASSERT_EQ(device_->caps().constantBufferOffsetAlignment, GetParam());
  }
  void TearDown() override {
    factory_.reset();
    GfxDeviceTest::TearDown();
  }
  // The block a view lies in.
  int32_t blockOf(const zuConstantBuffer* view) const {
    for (uint32_t i = 0; i < factory_->blockCount(); ++i)
      if (view->source() == factory_->blockBuffer(i)) return int32_t(i);
    return -1;
  }
  uint32_t align(uint32_t v) const { return (v + GetParam() - 1) / GetParam() * GetParam(); }

  std::unique_ptr<zuConstantBufferFactory> factory_ = std::make_unique<zuConstantBufferFactory>();
};

INSTANTIATE_TEST_SUITE_P(Alignments, ConstantBufferFactoryTest, ::testing::Values(256u, 64u));

TEST_P(ConstantBufferFactoryTest, OffsetsFollowTheDataAtTheDeviceAlignment) {
  const uint8_t a[64] = {1}, b[64] = {2}, c[200] = {3};
  struct Step {
    const uint8_t* data;
    uint32_t size;
  };
  const Step steps[3] = {{a, 64}, {b, 64}, {c, 200}};
  uint32_t expected = 0;
  for (const Step& s : steps) {
    uint32_t offset = ~0u;
    zuGrab<zuConstantBuffer> view = factory_->allocate(device_, s.size, s.size, s.data, &offset);
    ASSERT_TRUE(view);
    EXPECT_EQ(offset, expected);
    EXPECT_EQ(view->offset(), offset);
    EXPECT_EQ(view->size(), s.size);
    EXPECT_EQ(blockOf(view.get()), 0);
    EXPECT_EQ(std::memcmp(factory_->blockData(0) + offset, s.data, s.size), 0);
    expected = align(offset + s.size);
  }
  // 256: offsets 0, 256, 512 and the next at 768; 64: 0, 64, 128 and the next at 384.
  EXPECT_EQ(factory_->currentOffset(), GetParam() == 256 ? 768u : 384u);
  EXPECT_EQ(factory_->blockCount(), 1u);
  EXPECT_EQ(factory_->blockBuffer(0)->getDataSize(), 65536u);
}

TEST_P(ConstantBufferFactoryTest, AViewThatDoesNotFitStartsTheNextBlock) {
  struct Case {
    uint32_t bufferSize, dataSize;
    int32_t block;
    uint32_t offset;
  };
  // The window check uses the view's size, the advance the data's.
  const uint32_t a = GetParam();
  const Case cases[] = {
      {65536, 100, 0, 0},            // a whole-block view with a little data
      {1024, 1024, 0, align(100)},   // goes behind the data, not behind the view
      {65536, 16, 1, 0},             // does not fit at the offset: block 1, made now
      {65536, 65536, 2, 0},          // a full block
      {16, 16, 3, 0},                // nothing left in block 2
      {65536 - a, 16, 3, a},         // ends exactly at the block's end
      {65536 - a, 16, 4, 0},         // one alignment step too long behind the last one
  };
  for (const Case& c : cases) {
    uint32_t offset = ~0u;
    zuGrab<zuConstantBuffer> view = factory_->allocate(device_, c.bufferSize, c.dataSize, nullptr, &offset);
    ASSERT_TRUE(view) << c.bufferSize;
    EXPECT_EQ(blockOf(view.get()), c.block) << c.bufferSize << "/" << c.dataSize;
    EXPECT_EQ(offset, c.offset) << c.bufferSize << "/" << c.dataSize;
    EXPECT_EQ(view->size(), c.bufferSize);
  }
  EXPECT_EQ(factory_->blockCount(), 5u);
}

TEST_P(ConstantBufferFactoryTest, FlushUploadsEachUsedBlockOnceAndStartsAgain) {
  zuContext* context = device_->context();
  const auto frame = [&](uint32_t allocations, uint32_t size) {
    context->beginCommand(nullptr, 0);
    const std::vector<uint8_t> data(size, 0x5A);
    for (uint32_t i = 0; i < allocations; ++i) {
      uint32_t offset = 0;
      EXPECT_TRUE(factory_->allocate(device_, size, size, data.data(), &offset));
    }
    const uint32_t uploaded = factory_->flush(context);
    context->endCommand();
    EXPECT_EQ(context->submit(), zvkSUCCESS);
    return uploaded;
  };
  // 40 views of 4000 bytes fill blocks 0 to 2 (16 a block at either alignment).
  EXPECT_EQ(frame(40, 4000), 3u);
  EXPECT_EQ(factory_->blockCount(), 3u);
  EXPECT_EQ(factory_->currentBlock(), 0u);
  EXPECT_EQ(factory_->currentOffset(), 0u);
  // The next frame starts at block 0, offset 0, and reuses the blocks made.
  uint32_t offset = ~0u;
  zuConstantBuffer* first = factory_->blockBuffer(0);
  zuGrab<zuConstantBuffer> view = factory_->allocate(device_, 64, 64, nullptr, &offset);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(view->source(), first);
  EXPECT_EQ(factory_->flush(nullptr), 1u);
  // A frame that allocates nothing uploads nothing.
  EXPECT_EQ(frame(0, 16), 0u);
  EXPECT_EQ(frame(1, 16), 1u);
  EXPECT_EQ(factory_->blockCount(), 3u);
}

TEST_P(ConstantBufferFactoryTest, SizesBeyondABlockOrDataBeyondTheViewAreRefused) {
  ReturningAssertions assertions;
  uint32_t offset = 7;
  EXPECT_FALSE(factory_->allocate(device_, 65537, 16, nullptr, &offset));
  EXPECT_FALSE(factory_->allocate(device_, 64, 65, nullptr, &offset));
  EXPECT_EQ(assertions.failures,
            std::vector<std::string>(2, "bufferSize <= NUM_64K && dataSize <= bufferSize"));
  EXPECT_EQ(offset, 7u);
  EXPECT_EQ(factory_->blockCount(), 0u);
}

TEST_P(ConstantBufferFactoryTest, EightThreadsGetDisjointRangesWithTheirOwnBytes) {
  constexpr uint32_t kThreads = 8, kEach = 300;
  struct Made {
    zuGrab<zuConstantBuffer> view;
    uint32_t offset, size;
    uint8_t fill;
  };
  std::vector<std::vector<Made>> made(kThreads);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t]() {
      for (uint32_t i = 0; i < kEach; ++i) {
        const uint32_t size = 16 * (1 + (t * 7 + i * 13) % 64);   // 16 to 1024 bytes
        const uint8_t fill = uint8_t(t * 31 + i);
        const std::vector<uint8_t> data(size, fill);
        uint32_t offset = 0;
        zuGrab<zuConstantBuffer> view = factory_->allocate(device_, size, size, data.data(), &offset);
        made[t].push_back({std::move(view), offset, size, fill});
      }
    });
  for (std::thread& th : threads) th.join();

  std::map<int32_t, std::vector<std::pair<uint32_t, uint32_t>>> ranges;   // block -> (offset, end)
  for (const auto& list : made)
    for (const Made& m : list) {
      ASSERT_TRUE(m.view);
      const int32_t block = blockOf(m.view.get());
      ASSERT_GE(block, 0);
      EXPECT_EQ(m.offset % GetParam(), 0u);
      EXPECT_LE(m.offset + m.size, 65536u);
      ranges[block].push_back({m.offset, m.offset + m.size});
      const uint8_t* bytes = factory_->blockData(uint32_t(block)) + m.offset;
      EXPECT_TRUE(std::all_of(bytes, bytes + m.size, [&](uint8_t v) { return v == m.fill; }))
          << "block " << block << " offset " << m.offset;
    }
  size_t total = 0;
  for (auto& [block, list] : ranges) {
    std::sort(list.begin(), list.end());
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].second, list[i].first) << "block " << block;
    total += list.size();
  }
  EXPECT_EQ(total, size_t(kThreads) * kEach);
}

}  // namespace
}  // namespace gfx::testing
