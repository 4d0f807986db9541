/*
 * Runs the GPU profiler on the test device, first inside real command recording to check event
 * order and timestamp queries, then with null contexts to push its event and frame rings past
 * their ends.
 */
#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/gpuprofiler.h"

namespace {

using gfx::testing::GfxDeviceTest;

class GfxProfilerTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    profiler_ = new zuGpuProfiler(device_);
    profiler_->enabled = true;
  }
  void TearDown() override {
    // Must come before the base TearDown, while the device the profiler was built on is still up.
    if (profiler_) profiler_->destroy();
    GfxDeviceTest::TearDown();
  }
  zuGpuProfiler* profiler_ = nullptr;
};

TEST_F(GfxProfilerTest, FramesAndScopesLeaveEventsWithReadableTimestamps) {
  zuContext* context = device_->getBackBufferContext();
  for (int frame = 0; frame < 2; ++frame) {
    context->beginCommand(nullptr, 0);
    profiler_->beginFrame(context);
    // The write index is one past the newest event; adding the count first turns index 0 into the
    // last slot.
    const uint32_t frameSlot = (profiler_->writeIndex() + zuGpuProfiler::kEventCount - 1) % zuGpuProfiler::kEventCount;
    EXPECT_EQ(profiler_->event(frameSlot).kind, zuGpuProfileEvent::FRAME_BEGIN);
    EXPECT_EQ(profiler_->event(frameSlot).scopeId, 0u);
    EXPECT_STREQ(profiler_->event(frameSlot).name.str(), "Total");
    {
      // The inner braces make the destructor record SCOPE_END before endFrame adds its event.
      zuGpuProfileScope scope(context, "shadows");
    }
    const uint32_t scopeSlot = frameSlot + 1;
    EXPECT_EQ(profiler_->event(scopeSlot).kind, zuGpuProfileEvent::SCOPE_BEGIN);
    EXPECT_EQ(profiler_->event(scopeSlot).scopeId, 1u);
    EXPECT_EQ(profiler_->event(scopeSlot + 1).kind, zuGpuProfileEvent::SCOPE_END);
    profiler_->endFrame(context);
    context->endCommand();
    device_->present(true);

    // The frame's timestamps were written: both are readable.
    const zuGpuProfileEvent& begin = profiler_->event(frameSlot);
    // Four events per frame: frame begin, scope begin, scope end, frame end at +3.
    const zuGpuProfileEvent& end = profiler_->event(frameSlot + 3);
    ASSERT_EQ(end.kind, zuGpuProfileEvent::FRAME_END);
    for (const zuGpuProfileEvent* e : {&begin, &end}) {
      uint64_t ticks = 0;
      zvkGetQueryPoolResultsArgs args{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, uint32_t(e->timestampIndex), 1, 8, &ticks, 8};
      EXPECT_EQ(zvkGetQueryPoolResults(e->timestampQueryPool, &args), zvkSUCCESS);
    }
  }
  EXPECT_EQ(profiler_->frameWriteIndex(), 2u);
}

TEST_F(GfxProfilerTest, RingsOverwriteTheirOldestEntries) {
  // One more than the 1024 slots, so i = 1024 replaces i = 0 in slot 0.
  for (int i = 0; i < 1025; ++i) profiler_->endScope(nullptr, i);
  EXPECT_EQ(profiler_->event(0).scopeId, 1024u);
  EXPECT_EQ(profiler_->event(0).timestampIndex, -1);
  for (int frame = 0; frame < 129; ++frame) {
    profiler_->beginFrame(nullptr);
    profiler_->endFrame(nullptr);
  }
  // The 129th frame began at event 1025 + 2 * 128, which the ring holds at slot 258.
  EXPECT_EQ(profiler_->frameStart(0), (1025u + 2u * 128u) % 1024u);
  // Frame 129 wraps the 128-entry frame ring into entry 0, leaving the index at 1.
  EXPECT_EQ(profiler_->frameWriteIndex(), 1u);

  profiler_->enabled = false;
  const uint32_t before = profiler_->writeIndex();
  { zuGpuProfileScope scope(nullptr, "off"); }
  EXPECT_EQ(profiler_->writeIndex(), before);
}

}  // namespace
