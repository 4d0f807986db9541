// Heap blocks of the deferred pass's steady frame: the baker's lit set with cubes on its floor, drawn
// as the renderer draws it (the set-up's frame mark, the pass's frame, the output copied onto the back
// buffer) until every ring entry of the contexts it records on has held a frame; then one more frame's
// recording is counted, the engine allocator's blocks through its hook and the program's global
// operator new (the standard containers) through the test program's counter. Both must be zero, with
// the G-buffer recorded inline and by the jobs of a job group.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/global_new_count.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/context.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kAllocationFrameWidth = LitSetFrameTest::kFrameWidth, kAllocationFrameHeight = LitSetFrameTest::kFrameHeight;

class PBRFrameAllocationTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kAllocationFrameWidth, kAllocationFrameHeight);
    // The plain frame: the image-based light, tone mapping and gamma; the optional effects off.
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    setup.setImageBasedLighting(true, true, 1.0f, 1.0f);
    setup.setExposure(1.0f);
    setup.setGamma(2.2f);
    setup.setShadows(false, true);
    frame_->pass().setGammaEnabled(true);
    for (int i = 0; i < 12; ++i) {
      zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
      m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = 0.2f;
      m.at(3, 0) = float(i % 4) * 0.6f - 0.9f;
      m.at(3, 1) = 0.2f;
      m.at(3, 2) = float(i / 4) * 0.6f - 0.6f;
      ASSERT_NE(frame_->addModel("cube.scn", m), nullptr);
    }
  }

  // One frame as the renderer draws it: the frame mark, the pass's frame and the copy onto the back buffer.
  void drawFrame(zuJobGroup* jobs) {
    frame_->pass().beginFrameSetUp();
    frame_->record([&](zuContext*) {
      frame_->pass().execute(device_, jobs);
      frame_->pass().copyToBackBuffer(device_);
    });
  }

  struct Blocks {
    int engine = 0;
    uint64_t globalNew = 0;
  };
  // The blocks the recording of one frame takes, after enough frames for every context's ring entry.
  Blocks steadyFrameBlocks(zuJobGroup* jobs) {
    for (uint32_t i = 0; i <= zuContext::kRingSize; ++i) drawFrame(jobs);
    std::atomic<int> engine{0};
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    const uint64_t before = globalNewCount();
    zuMemoryProvider::setAllocationHook([&engine](zuMemoryHeap*, void*, int32_t delta) {
      if (delta > 0) ++engine;
    });
    frame_->pass().beginFrameSetUp();
    frame_->pass().execute(device_, jobs);
    frame_->pass().copyToBackBuffer(device_);
    zuMemoryProvider::setAllocationHook(nullptr);
    const Blocks blocks{engine.load(), globalNewCount() - before};
    context->endCommand();
    EXPECT_EQ(context->submit(), zvkSUCCESS);
    zvkQueueWaitIdle(device_->getZvkInstance());
    return blocks;
  }
};

TEST_F(PBRFrameAllocationTest, ASteadyFrameTakesNoHeapBlock) {
  const Blocks blocks = steadyFrameBlocks(nullptr);
  EXPECT_EQ(blocks.engine, 0) << "engine blocks";
  EXPECT_EQ(blocks.globalNew, 0u) << "global operator new";
}

TEST_F(PBRFrameAllocationTest, ASteadyFrameWithGBufferJobsTakesNoHeapBlock) {
  zuJobManager manager;
  manager.initialize("frame jobs", 64, 4);
  zuJobGroup jobs{&manager};
  const Blocks blocks = steadyFrameBlocks(&jobs);
  EXPECT_EQ(blocks.engine, 0) << "engine blocks";
  EXPECT_EQ(blocks.globalNew, 0u) << "global operator new";
}

}  // namespace
}  // namespace gfx::testing
