// Jobs for the render thread through the flat job function, on the software GPU.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/thread.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/tov/instance.h"

namespace {

using tovtest::RuntimeTest;

TEST_F(RuntimeTest, RenderThreadJobsRunAtTheFlipOrAtOnceThere) {
  tovCreateInstanceArgs a = args(32, 32);
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  const uint32_t renderThread = in->m.renderThreadId.load();

  // From the host: without wait the job runs later on the render thread; with wait it has run.
  std::promise<uint32_t> posted;
  const tovJob post([&](void*) { posted.set_value(platform::os::currentThreadId()); });
  tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 0, nullptr, 0};
  ASSERT_EQ(tovInvokeJob(post, &job), tovSUCCESS);
  EXPECT_EQ(posted.get_future().get(), renderThread);
  uint32_t ranOn = 0;
  int seen = 0;
  int data = 3;
  job.wait = 1;
  job.data = &data;
  const tovJob waited([&](void* d) {
    ranOn = platform::os::currentThreadId();
    seen = *static_cast<int*>(d);
  });
  ASSERT_EQ(tovInvokeJob(waited, &job), tovSUCCESS);
  EXPECT_EQ(ranOn, renderThread);
  EXPECT_EQ(seen, 3);

  // On the render thread itself, a waited job runs before the call returns.
  std::promise<bool> inUpdate;
  {
    tovFrameLockGuard guard(in);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
    auto once = std::make_shared<bool>(false);
    b->setOnUpdate([&inUpdate, once](int32_t) {
      if (*once) return;
      *once = true;
      bool ran = false;
      tovInvokeJobArgs here{tovINVOKE_JOB_ARGS_VERSION, 0, nullptr, 1};
      tovInvokeJob(tovJob([&ran](void*) { ran = true; }), &here);
      inUpdate.set_value(ran);
    });
    b->setOwner(node.get());
    in->m.sceneManager->addNode(node.get());
  }
  EXPECT_TRUE(inUpdate.get_future().get());
  tovDestroyInstance(in);
}

// Between frames the render thread sleeps out its frame's budget; a job handed over meanwhile runs
// at once instead of at the next frame's flip.
TEST_F(RuntimeTest, JobsHandedOverBetweenFramesWaitForNoFrame) {
  tovCreateInstanceArgs a = args(32, 32);
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  in->m.targetFramerate.store(2);  // a frame every half second, nearly all of it asleep
  for (int i = 0; i < 2000 && in->m.frameCounter.load() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto before = in->m.frameCounter.load();
  constexpr int kHandOvers = 4;
  int ran = 0;
  tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 0, nullptr, 1};
  for (int i = 0; i < kHandOvers; ++i) ASSERT_EQ(tovInvokeJob(tovJob([&ran](void*) { ++ran; }), &job), tovSUCCESS);
  EXPECT_EQ(ran, kHandOvers);
  // Each waiting for the next flip, they would have taken a frame each.
  EXPECT_LT(in->m.frameCounter.load() - before, uint32_t(kHandOvers));
  tovDestroyInstance(in);
}

}  // namespace
