// The public functions that wait for the render thread's frame, called while the caller holds the
// frame lock (as a host does inside a registered debug method or a property method, which run under
// it): each hands the lock over for its wait and has it back on return, or refuses at once. Inside
// a behaviour hook the render thread itself holds the lock: what it waits for there runs on it, or
// the call is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "platform/os/thread.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/sg/node.h"
#include "zu/tov/instance.h"

namespace {

using tovtest::letTheFrameReachTheLock;
using tovtest::returnsWithin;
using Clock = std::chrono::steady_clock;

// A windowless instance on the software GPU (its graphics queue is what the render thread runs at
// its flip) with one loader worker.
class HeldFrameLock : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    tovCreateInstanceArgs a = args(32, 32);
    a.asyncLoaderWorkers = 1;
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  }
  void TearDown() override {
    tovSetResourceBuilder(tovResourceKind::ACTOR, {});
    if (in_) tovDestroyInstance(in_);
    RuntimeTest::TearDown();
  }
  tovInstanceData* in_ = nullptr;
};

TEST_F(HeldFrameLock, AJobWaitedForOnTheRenderThreadRunsThere) {
  tovFrameLockGuard hold(in_);
  letTheFrameReachTheLock();
  uint32_t ranOn = 0;
  tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 0, nullptr, 1};
  returnsWithin("tovInvokeJob with wait", [&] {
    EXPECT_EQ(tovInvokeJob(tovJob([&](void*) { ranOn = platform::os::currentThreadId(); }), &job), tovSUCCESS);
  });
  EXPECT_EQ(ranOn, in_->m.renderThreadId.load());
  EXPECT_TRUE(in_->m.frameLock.ownedByCaller());
}

// The loader job attaches its node under the lock: the wait lets it.
TEST_F(HeldFrameLock, AWaitForALoadSeesItFinish) {
  tovSetResourceBuilder(tovResourceKind::ACTOR,
                        tovResourceBuilder{[](tovInstanceData*, const char*) {
                                             return zuGrab<zu::sg::zuMatter>(zu::sg::zuNode::create().get());
                                           },
                                           nullptr});
  tovFrameLockGuard hold(in_);
  tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://anything.fbx", tovResourceKind::ACTOR, nullptr, nullptr};
  tovHandleData* handle = nullptr;
  ASSERT_EQ(tovLoadResource(in_, &r, &handle), tovSUCCESS);
  const auto start = Clock::now();
  EXPECT_EQ(tovWaitResource(handle, 20), tovSUCCESS);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(in_->m.frameLock.ownedByCaller());
  EXPECT_NE(handle->target, nullptr);
  tovReleaseReference(handle);
}

// Destroying needs the render thread to leave its loop, which it cannot while the caller holds the
// lock: the call is refused and the instance runs on.
TEST_F(HeldFrameLock, DestroyingTheInstanceIsRefusedAndItRunsOn) {
  tovrpctest::LogCapture log;
  {
    tovFrameLockGuard hold(in_);
    returnsWithin("tovDestroyInstance", [&] { tovDestroyInstance(in_); });
    EXPECT_EQ(in_->m.running.load(), 1);
  }
  EXPECT_TRUE(log.contains("<tovDestroyInstance> called while holding the frame lock"));
  const uint32_t frames = in_->m.frameCounter.load();
  EXPECT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() > frames + 1; }));
}

// ---- the instance's own debug server ---------------------------------------------------------------

class HeldFrameLockRpc : public tovrpctest::ListenerInstance {
protected:
  tovStatus callOwn(const char* method, const char* paramsJson) {
    const zuMemoryBuffer::Handle bytes = zuPackJsonSerializer::load(paramsJson, -1, false);
    const tov::PackVar params = tovHostValue(zuPackVar::fromBuffer(bytes.get()));
    tov::PackVar result;
    return tovCallRpcMethod(&result, "localhost", port_, method, &params);
  }
};

// A method that holds the frame, and one that takes the instance mutex, both answer a host thread
// that holds the lock while it calls.
TEST_F(HeldFrameLockRpc, OwnMethodsAnswerACallerHoldingTheLock) {
  startInstance(true);
  for (const char* method : {"scenegraph.getAllNodes", "tov:Node.getNodeByPath"}) {
    tovFrameLockGuard hold(in_);
    tovStatus status = -1;
    returnsWithin(method, [&] { status = callOwn(method, R"([null,"probe"])"); });
    EXPECT_EQ(status, 0) << method;
    EXPECT_TRUE(in_->m.frameLock.ownedByCaller()) << method;
  }
}

// From a behaviour hook the call would wait for the very frame it stands in: refused at once with a
// line, and the frames go on.
TEST_F(HeldFrameLockRpc, TheRenderThreadsCallToItsOwnServerIsRefusedAtOnce) {
  startInstance(true);
  tovrpctest::LogCapture log;
  struct Outcome {
    std::promise<tovStatus> status;
    std::chrono::steady_clock::duration took{};
  };
  auto outcome = std::make_shared<Outcome>();
  const int32_t port = port_;
  {
    tovFrameLockGuard guard(in_);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    zuGrab<zu::amf::zuBehavior> b(new zu::amf::zuBehavior());
    auto once = std::make_shared<bool>(false);
    b->setOnUpdate([outcome, once, port](int32_t) {
      if (*once) return;
      *once = true;
      tov::PackVar result;
      const auto start = Clock::now();
      const tovStatus status = tovCallRpcMethod(&result, "localhost", port, "scenegraph.getAllNodes", nullptr);
      outcome->took = Clock::now() - start;
      outcome->status.set_value(status);
    });
    b->setOwner(node.get());
    in_->m.sceneManager->addNode(node.get());
  }
  std::future<tovStatus> status = outcome->status.get_future();
  ASSERT_EQ(status.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(status.get(), tovERROR_NO_INSTANCE);
  EXPECT_LT(outcome->took, std::chrono::seconds(1));
  EXPECT_TRUE(log.contains("<tovCallRpcMethod> scenegraph.getAllNodes: called on the render thread"));
  const int updates = probe_.updates.load();
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > updates + 1; }));
}

}  // namespace
