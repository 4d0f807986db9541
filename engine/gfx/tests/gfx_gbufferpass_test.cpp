#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfx/context.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::readTexels;

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// What one drawn item saw.
struct Drawn {
  int number;
  zuContext* context;
  uint32_t drawMode;
  bool readOnly;
  std::thread::id thread;
};

std::mutex drawnMutex;
std::vector<Drawn> drawn;

// Item n clears G-buffer target n % 5 (a clear inside a render pass takes the whole target): the
// colour targets to (n / 255, 0.5, 0.25, 1), the draw-index target to 1000 + n, the depth target to n;
// it counts itself and 6 "indices". The targets end as the last item replayed for each left them.
void drawClear(zuDrawContext* c, const zuDrawItem* item) {
  const int n = int(reinterpret_cast<intptr_t>(item->subject));
  {
    std::lock_guard<std::mutex> lock(drawnMutex);
    drawn.push_back({n, c->context, c->drawMode, c->readOnly(), std::this_thread::get_id()});
  }
  zvkClearAttachment clear{uint32_t(n % 5), {{float(n % 256) / 255.0f, 0.5f, 0.25f, 1.0f}}};
  if (n % 5 == 3) clear.value.color[0] = float(1000 + n);
  if (n % 5 == 4) clear.value.color[0] = float(n);
  const zvkCmdClearAttachmentsArgs args{4500, 1, &clear};
  zvkCmdClearAttachments(c->context->getCurrentCommandBuffer(), &args);
  c->drawCount += 1;
  c->totalIndices += 6;
}

zuDrawItem square(int n) { return {&drawClear, reinterpret_cast<void*>(intptr_t(n))}; }

class GBufferStepTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(holder_.create(device_, 320, 180, 1.0f, 0.5f, 64, 64, 16));
    for (auto& context : jobContexts_) {
      int32_t level = 1;
      context.reset(device_->createContext(&level));
    }
    drawn.clear();
  }
  void TearDown() override {
    for (auto& context : jobContexts_) context.reset();
    holder_.release();
    GfxDeviceTest::TearDown();
  }

  // Records the step on the device's context and runs it; the statistics it gave.
  zuGBufferStatistics run(zuJobGroup* jobs) {
    zuGBufferStep step;
    step.drawContext = &main_;
    step.queues = &queues_;
    step.target = holder_.renderTarget(0);
    step.frameContext = device_->context();
    for (uint32_t i = 0; i < kGBufferJobCount; ++i) step.jobContexts[i] = jobContexts_[i].get();
    step.jobs = jobs;
    zuGBufferStatistics statistics;
    zuContext* frame = device_->context();
    frame->beginCommand(nullptr, 0);
    EXPECT_TRUE(zuRenderToGBuffer(step, &statistics));
    frame->endCommand();
    EXPECT_EQ(frame->submit(), zvkSUCCESS);
    zvkQueueWaitIdle(device_->getZvkInstance());
    return statistics;
  }

  // The five colour targets' texels, target after target.
  std::vector<uint32_t> gbuffer() {
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 5; ++i) {
      zuTexture* t = holder_.renderTarget(0)->attachment(i);
      const std::vector<uint32_t> texels = readTexels(t->getZvkTexture(), t->getWidth(), t->getHeight());
      all.insert(all.end(), texels.begin(), texels.end());
    }
    return all;
  }
  uint32_t texel(uint32_t target, uint32_t x, uint32_t y) {
    zuTexture* t = holder_.renderTarget(0)->attachment(target);
    return readTexels(t->getZvkTexture(), t->getWidth(), t->getHeight())[size_t(y) * t->getWidth() + x];
  }

  zuToolkitResourceHolder holder_;
  zuDeviceObjectOwner<zuContext> jobContexts_[kGBufferJobCount];
  zuRenderQueueSet queues_{1000};
  zuDrawContext main_;
};


// Nothing to draw: no job records, the render pass still clears the five targets.
TEST_F(GBufferStepTest, NoItemsStillClearsTheTargets) {
  main_.drawCount = 5;
  const zuGBufferStatistics s = run(nullptr);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(s.items, 0u);
  EXPECT_EQ(s.executed, 0u);
  EXPECT_EQ(main_.drawMode, uint32_t(zuPHASE_RENDER_TO_GBUFFER));
  EXPECT_EQ(main_.drawCount, 0u);   // reset, and never counted into by the jobs
  const uint32_t expected[5] = {0x00000000u,       // albedo and flags
                                0,                 // normal: below
                                0xFF0000FFu,       // AO 1, roughness 0, metallic 0, static shadow 1
                                0u,                // draw index
                                floatBits(1.0f)};  // linear depth
  for (uint32_t target : {0u, 2u, 3u, 4u})
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{319u, 179u}, std::pair{160u, 90u}})
      EXPECT_EQ(texel(target, x, y), expected[target]) << "target " << target << " at " << x << ", " << y;
  // The normal (0, 0, 1, 127/255): x and y 0, z at its top in either encoding.
  const bool snorm = holder_.renderTarget(0)->attachment(1)->getFormat() == zvkFormat::R8G8B8A8_SNORM;
  EXPECT_EQ(texel(1, 10, 10) & 0x00FFFFFFu, snorm ? 0x007F0000u : 0x00FF0000u);
}

// Seven static and three dynamic items: each class in four jobs, 7 -> [0,1), [1,2), [2,3), [3,7) and
// 3 -> three empty jobs and [0,3); every job on its own context and read-only copy in draw mode 7; the
// jobs that drew nothing are not replayed; the statistics are the jobs' sums.
TEST_F(GBufferStepTest, ItemsAreSplitIntoJobsOnTheirOwnContexts) {
  for (int n = 0; n < 7; ++n) queues_.push(square(n), n % 2 == 0 ? 0 : 3, float(n));   // static: 0-3
  for (int n = 7; n < 10; ++n) queues_.push(square(n), 5, float(n));                   // dynamic: 4-10
  const zuGBufferStatistics s = run(nullptr);
  ASSERT_EQ(drawn.size(), 10u);
  std::vector<int> numbers;
  for (const Drawn& d : drawn) {
    numbers.push_back(d.number);
    EXPECT_EQ(d.drawMode, uint32_t(zuPHASE_RENDER_TO_GBUFFER));
    EXPECT_TRUE(d.readOnly);
  }
  // Sub-queue 0 holds 0, 2, 4, 6 and sub-queue 3 holds 1, 3, 5, as pushed.
  EXPECT_EQ(numbers, (std::vector<int>{0, 2, 4, 6, 1, 3, 5, 7, 8, 9}));
  const std::vector<zuContext*> expectedContexts = {
      jobContexts_[0].get(), jobContexts_[1].get(), jobContexts_[2].get(), jobContexts_[3].get(),
      jobContexts_[3].get(), jobContexts_[3].get(), jobContexts_[3].get(),
      jobContexts_[7].get(), jobContexts_[7].get(), jobContexts_[7].get()};
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].context, expectedContexts[i]) << i;
  EXPECT_EQ(s.items, 10u);
  EXPECT_EQ(s.secondary, 60u);
  EXPECT_EQ(s.executed, 5u);   // jobs 0-3 and 7
  EXPECT_EQ(main_.drawCount, 0u);
  // Replayed in job order: the last of 4 and 9 to clear the depth target is 9 (job 7), the last of 3
  // and 8 to clear the draw-index target is 8.
  EXPECT_EQ(texel(4, 0, 0), floatBits(9.0f));
  EXPECT_EQ(texel(3, 319, 179), 1008u);
}

// The same items recorded on one thread and on the job manager's workers give the same G-buffer,
// byte for byte.
TEST_F(GBufferStepTest, OneThreadAndTheWorkersGiveTheSameGBuffer) {
  for (int n = 0; n < 400; ++n) queues_.push(square(n), uint32_t(n % 11), float(n % 17));
  run(nullptr);
  const std::vector<uint32_t> single = gbuffer();
  std::set<std::thread::id> singleThreads;
  for (const Drawn& d : drawn) singleThreads.insert(d.thread);
  EXPECT_EQ(singleThreads.size(), 1u);

  drawn.clear();
  std::unique_ptr<zuJobManager> manager;
  if (!zuJobManager::global()) {
    manager = std::make_unique<zuJobManager>();
    manager->createGlobal(64);
  }
  zuJobGroup group;
  const zuGBufferStatistics s = run(&group);
  if (manager) manager->destroyGlobal();
  EXPECT_EQ(s.items, 400u);
  EXPECT_EQ(s.executed, 8u);
  ASSERT_EQ(drawn.size(), 400u);
  // Only the workers recorded: the render thread waited.
  for (const Drawn& d : drawn) ASSERT_NE(d.thread, std::this_thread::get_id()) << d.number;
  const std::vector<uint32_t> workers = gbuffer();
  ASSERT_EQ(workers.size(), single.size());
  EXPECT_TRUE(workers == single);
  // The dynamic jobs replay last and sub-queue 10 (n % 11 == 10) last of theirs: its last item to clear
  // the depth target (n % 5 == 4) is 384.
  EXPECT_EQ(texel(4, 100, 100), floatBits(384.0f));
}

// The step and each posted job time themselves under their names.
TEST_F(GBufferStepTest, TheStepAndItsJobsAreProfiledScopes) {
  auto* profiler = new zuGpuProfiler(device_);
  profiler->enabled = true;
  for (int n = 0; n < 7; ++n) queues_.push(square(n), 0, float(n));
  run(nullptr);
  std::map<std::string, int> begun;
  for (uint32_t i = 0; i < profiler->writeIndex(); ++i)
    if (profiler->event(i).kind == zuGpuProfileEvent::SCOPE_BEGIN) ++begun[profiler->event(i).name.str()];
  profiler->destroy();
  // The dynamic class has no items, so its jobs are not posted.
  EXPECT_EQ(begun, (std::map<std::string, int>{{"RenderToGBuffer", 1}, {"renderToGBuffer [StaticObjects]", 4}}));
}

TEST_F(GBufferStepTest, MissingPiecesAreRefusedWithALine) {
  zuGBufferStep step;
  step.drawContext = &main_;
  step.queues = &queues_;
  step.target = holder_.renderTarget(0);
  step.frameContext = device_->context();
  CapturedLog log;
  EXPECT_FALSE(zuRenderToGBuffer(step, nullptr));   // no job contexts
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuRenderToGBuffer> each job needs a secondary context."), 1);
  for (uint32_t i = 0; i < kGBufferJobCount; ++i) step.jobContexts[i] = device_->context();   // primary
  EXPECT_FALSE(zuRenderToGBuffer(step, nullptr));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuRenderToGBuffer> each job needs a secondary context."), 2);
  step.queues = nullptr;
  EXPECT_FALSE(zuRenderToGBuffer(step, nullptr));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuRenderToGBuffer> the draw context, queues, target or frame context is missing."),
            1);
  EXPECT_EQ(main_.drawMode, uint32_t(zuPHASE_COLLECTING));   // untouched
}

}  // namespace
