#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../foundation/tests/captured_log.h"
#include "../../foundation/tests/returning_assertions.h"
#include "zu/foundation/frameclock.h"
#include "zu/gfw/clearrenderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/device.h"
#include "zu/zvk/drawqueue.h"

namespace {

using zu::gfw::zuGraphicsManager;
using zu::gfw::zuIGraphicsJobQueue;

// Time moves only when a test says so.
class SteppedClock final : public zuFrameClock {
public:
  int64_t now() override { return time.load(); }
  void sleepMicroseconds(int64_t us) override { time.fetch_add(us * 1000); }
  std::atomic<int64_t> time{5'000'000'000};
};

// A manager without a device: the job queue and flip's job run are the same with one.
class GraphicsManagerJobs : public ::testing::Test {
protected:
  void SetUp() override { manager_->setup(); }
  void TearDown() override { zuFrameClock::setForTesting(nullptr); }
  std::unique_ptr<zuGraphicsManager> manager_{new zuGraphicsManager};
};

TEST_F(GraphicsManagerJobs, OneManagerAtATimeInTheSlots) {
  EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
  EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), manager_.get());
  {
    ReturningAssertions assertions;
    std::unique_ptr<zuGraphicsManager> second(new zuGraphicsManager);
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{"!mine || !pointer", "nullptr == singleton_s"}));
    EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
    EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), manager_.get());
    second.reset();
    EXPECT_EQ(assertions.failures.back(), "this == singleton_s");
    EXPECT_EQ(zuGraphicsManager::singleton(), manager_.get());
  }
  manager_.reset();
  EXPECT_EQ(zuGraphicsManager::singleton(), nullptr);
  EXPECT_EQ(zuStonPtr<zuIGraphicsJobQueue>().get(), nullptr);
}

TEST_F(GraphicsManagerJobs, PostedJobsRunAtTheNextFlipOnTheRenderThread) {
  const std::thread::id render = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<int> wrongThread{0};
  EXPECT_TRUE(manager_->isRenderThread());
  std::thread worker([&] {
    EXPECT_FALSE(manager_->isRenderThread());
    for (int i = 0; i < 40; ++i)   // more than the queue's 32 slots
      manager_->postJob([&, i](void*) {
        if (std::this_thread::get_id() != render) ++wrongThread;
        order.push_back(i);
      }, nullptr);
  });
  worker.join();
  EXPECT_TRUE(order.empty());
  manager_->flip(true);
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST_F(GraphicsManagerJobs, InvokeAndWaitRunsAtOnceOnTheRenderThreadAndAtFlipElsewhere) {
  int value = 0;
  manager_->postJob([&](void*) { value = 1; }, nullptr);
  manager_->invokeJobAndWait([&](void* data) { value = value * 10 + *static_cast<int*>(data); }, new int(2));
  EXPECT_EQ(value, 12);   // the earlier job first, in order

  std::atomic<bool> ran{false}, returned{false};
  std::thread host([&] {
    manager_->invokeJobAndWait([&](void*) { ran = true; }, nullptr);
    returned = true;
  });
  while (!ran.load()) {
    EXPECT_FALSE(returned.load());
    manager_->flip(true);
    std::this_thread::yield();
  }
  host.join();
  EXPECT_TRUE(returned.load());
}

TEST_F(GraphicsManagerJobs, SlowJobRunsAreLoggedByTheirLength) {
  SteppedClock clock;
  zuFrameClock::setForTesting(&clock);
  struct Case {
    int64_t ms;
    int level;   // 0: no line
    const char* text;
  };
  // Each line starts at its bound: 50 ms and 1 s themselves are logged at the higher level.
  for (const Case& c : {Case{10, 0, nullptr}, Case{49, 0, nullptr},
                        Case{50, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 50 msec"},
                        Case{51, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 51 msec"},
                        Case{60, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 60 msec"},
                        Case{999, zuLOG_DEBUG, "zuGraphicsManager.flip.jobflush: 999 msec"},
                        Case{1000, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1000 msec"},
                        Case{1001, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1001 msec"},
                        Case{1200, zuLOG_INFO, "zuGraphicsManager.flip.jobflush: 1200 msec"}}) {
    CapturedLog log;
    manager_->postJob([&](void*) { clock.time.fetch_add(c.ms * 1'000'000); }, nullptr);
    manager_->flip(true);
    const auto lines = log.startingWith("zuGraphicsManager.flip.jobflush");
    if (c.level == 0) {
      EXPECT_TRUE(lines.empty()) << c.ms;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.ms;
      EXPECT_EQ(lines[0].first, c.level);
      EXPECT_EQ(lines[0].second, c.text);
    }
  }
}

TEST_F(GraphicsManagerJobs, FlipOffTheRenderThreadIsReportedAndStillRunsTheJobs) {
  CapturedLog log;
  bool ran = false;
  manager_->postJob([&](void*) { ran = true; }, nullptr);
  std::thread other([&] { manager_->flip(true); });
  other.join();
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> isRenderThread()"), 1);
  EXPECT_TRUE(ran);
}

TEST(GraphicsManagerDevice, FramesOnTheBackBufferAndPresentsUnlessSkipped) {
  zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 32;
  settings.height = 16;
  ASSERT_TRUE(manager.initialize(settings));
  manager.setup();
  zuDevice* device = manager.device();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->caps().backBufferWidth, 32);
  zuContext* context = device->getBackBufferContext();
  ASSERT_NE(context, nullptr);
  manager.beginFrame();
  EXPECT_TRUE(context->work(context->currentIndex()).recording);
  EXPECT_EQ(manager.endFrame(), 0);
  EXPECT_FALSE(context->work(context->currentIndex()).recording);
  const uint32_t presents = zvkGetPresentIndex(device->getZvkInstance());
  manager.flip(true);
  EXPECT_EQ(zvkGetPresentIndex(device->getZvkInstance()), presents);
  manager.flip(false);
  EXPECT_EQ(zvkGetPresentIndex(device->getZvkInstance()), presents + 1);
  manager.terminate();
  EXPECT_EQ(manager.device(), nullptr);
  manager.beginFrame();   // no device: nothing
  EXPECT_EQ(manager.endFrame(), 0);
}

// endFrame hands back what the submit answered. Ended on a thread other than the one that began
// it, the recording stays open in the GPU layer, so the submit is refused.
TEST(GraphicsManagerDevice, EndFrameReturnsTheSubmitsStatus) {
  zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 32;
  settings.height = 16;
  ASSERT_TRUE(manager.initialize(settings));
  manager.setup();
  zuContext* context = manager.device()->getBackBufferContext();
  ASSERT_NE(context, nullptr);
  manager.beginFrame();
  zvkCommandBufferData* commands = context->getCurrentCommandBuffer();
  int32_t status = 0;
  {
    CapturedLog log;
    std::thread other([&] { status = manager.endFrame(); });
    other.join();
  }
  EXPECT_EQ(status, zvkERROR_INVALID_OP);
  // The thread that began the recording ends it, and the next frame submits again.
  EXPECT_EQ(zvkEndCommandBuffer(commands), zvkSUCCESS);
  manager.beginFrame();
  EXPECT_EQ(manager.endFrame(), zvkSUCCESS);
  manager.terminate();
}

// The clear renderer clears through the manager's device and puts the host's 2-D drawing over it.
TEST(ClearRenderer, ClearsAndFlushesTheDrawQueueOverIt) {
  std::unique_ptr<zu::gfw::zuIRenderer> renderer(zu::gfw::zuCreateClearRenderer());
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 16;
  args.renderHeight = 8;
  ASSERT_EQ(renderer->initialize(args), 0);
  zuGraphicsManager* manager = renderer->getGraphicsManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->device(), nullptr);
  EXPECT_EQ(renderer->getZvkInstance(), manager->device()->getZvkInstance());
  zvk::DrawQueue* queue = renderer->getDrawQueue();
  ASSERT_NE(queue, nullptr);

  renderer->beginFrame();
  renderer->clear(0, 0, 255, 255);
  renderer->endFrame();
  queue->setCullMode(zvkCullMode::NONE);   // screen quads run clockwise
  const zvkColor red{1, 0, 0, 1};
  const zvk::DrawQueue::Vertex strip[4] = {
      {0, 0, 0, 0, 0, red}, {8, 0, 0, 0, 0, red}, {0, 8, 0, 0, 0, red}, {8, 8, 0, 0, 0, red}};
  queue->drawTriStrip(strip, 4, nullptr);
#ifndef TOV_RODUVA
  renderer->flushDrawQueue2D(0);
#else
  queue->flush();
#endif
  queue->waitAll();
  zvkTextureData* back = zvkGetSwapchainTexture(renderer->getZvkInstance());
  std::vector<uint32_t> texels(16 * 8);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{16, 8, 1};
  ASSERT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
  const zvkFormat format = zvkGetTextureDesc(back)->format;
  const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
  const uint32_t redTexel = bgra ? 0xFFFF0000u : 0xFF0000FFu;
  const uint32_t blueTexel = bgra ? 0xFF0000FFu : 0xFFFF0000u;
  EXPECT_EQ(texels[2 * 16 + 2] & 0xFFFFFFu, redTexel & 0xFFFFFFu);   // under the strip (opaque blend writes alpha 0)
  EXPECT_EQ(texels[2 * 16 + 12], blueTexel);                        // beside it: the clear colour
  renderer->flip(true);
  renderer->terminate();
  EXPECT_EQ(manager->device(), nullptr);
}

// The clear renderer's debug text: rows of 16 pixels from y = 10, negative rows from the bottom of
// the grid ((120 - 20) / 16 = 6 rows on a 120-pixel back buffer); drawing off drops the text.
class ClearRendererText : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 200, kHeight = 120;
  void SetUp() override {
    renderer_.reset(zu::gfw::zuCreateClearRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    ASSERT_EQ(renderer_->initialize(args), 0);
  }
  void TearDown() override {
    if (renderer_) renderer_->terminate();
  }

  // One frame as the engine's loop draws it; the rows holding pixels of `colour` (bytes R, G, B).
  std::vector<uint32_t> frameRows(bool show, uint32_t colour) {
    renderer_->beginFrame();
    renderer_->clear(0, 0, 64, 255);
    renderer_->endFrame();
    renderer_->beginFrame();
    renderer_->drawDebug2D(show);
    renderer_->endFrame();
    zvkTextureData* back = zvkGetSwapchainTexture(renderer_->getZvkInstance());
    std::vector<uint32_t> texels(kWidth * kHeight);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
    renderer_->flip(true);
    const zvkFormat format = zvkGetTextureDesc(back)->format;
    const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
    const uint32_t want =
        bgra ? ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF) : colour & 0xFFFFFF;
    std::vector<uint32_t> rows;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        if ((texels[y * kWidth + x] & 0xFFFFFF) == want) {
          rows.push_back(y);
          break;
        }
    return rows;
  }

  std::unique_ptr<zu::gfw::zuIRenderer> renderer_;
};

TEST_F(ClearRendererText, RowsCountFromTheTopOrFromTheBottom) {
  struct Case {
    int32_t row;
    uint32_t cellTop;   // the pen's y (10 + 16 x row) less the font's 2-pixel offset
  };
  const uint32_t colour = 0xFF20E0F0u;
  for (const Case& c : {Case{0, 8}, Case{2, 40}, Case{-1, 88}, Case{-6, 8}}) {
    SCOPED_TRACE(c.row);
    renderer_->printDebugText(c.row, &colour, "MW", false);
    const std::vector<uint32_t> rows = frameRows(true, colour);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), c.cellTop);
    EXPECT_LT(rows.back(), c.cellTop + 16);
  }
}

TEST_F(ClearRendererText, TextPrintedWhileHiddenIsNeverShown) {
  const uint32_t colour = 0xFFFFFFFFu;
  renderer_->printDebugText(0, &colour, "hidden", false);
  EXPECT_TRUE(frameRows(false, colour).empty());
  EXPECT_TRUE(frameRows(true, colour).empty());
  renderer_->printDebugText(0, &colour, "shown", false);
  EXPECT_FALSE(frameRows(true, colour).empty());
}

}  // namespace
