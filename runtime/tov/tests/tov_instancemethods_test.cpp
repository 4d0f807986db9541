// tov::Instance's switches, property accessors and forwarding members on a running instance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/vector.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"

namespace {

using tovtest::RuntimeTest;

// The fixture offers two views of one instance: in_ is the raw record and instance_ the class over
// it. Tests write through one and read through the other. The base SetUp must run first, because
// it provides the in_ that is cast here.
class InstanceMethods : public tovtest::RunningInstanceTest {
protected:
  void SetUp() override {
    RunningInstanceTest::SetUp();
    instance_ = tov::Instance::castTo(in_);
  }
  // The renderer's settings as the loop's thread sees them: read between frames.
  zu::gfw::zuRendererSettings settings() {
    // The settings are returned by value, copied while the frame lock is held, so the caller can
    // examine them after the loop has moved on.
    std::lock_guard<tovFrameLock> hold(in_->m.frameLock);
    return *in_->m.renderer->getSettings();
  }
  tov::Instance* instance_ = nullptr;
};

TEST_F(InstanceMethods, PropertiesRoundTripThroughTheirKeys) {
  // The rate is stored as given, although pacing treats 10000 and above as 10000; the limit
  // belongs to the frame budget and not to the property.
  instance_->setTargetFramerate(70000);
  EXPECT_EQ(instance_->getTargetFramerate(), 70000u);
  instance_->setTimeScale(0.25f);
  EXPECT_FLOAT_EQ(instance_->getTimeScale(), 0.25f);
  instance_->setDeltaTickFixed(true);
  EXPECT_TRUE(instance_->isDeltaTickFixed());
  instance_->setDisplayDebugText(false);
  EXPECT_FALSE(instance_->isDisplayDebugText());
  instance_->setPaused(true);
  EXPECT_TRUE(instance_->isPaused());
  // Pausing wins over the fixed delta switched on above: the tick is 0 and not 2000 × 0.25 = 500.
  EXPECT_EQ(instance_->getDeltaTick(), 0);   // paused
  instance_->setPaused(false);
  EXPECT_FALSE(instance_->isPaused());
  // The key and the setter reach the same field, so a value written by name shows up in the record
  // directly.
  instance_->setPropertyValue(".targetFramerate", 12);
  EXPECT_EQ(in_->m.targetFramerate.load(), 12u);
  instance_->setPropertyValue(".timeScale", 1.5f);
  EXPECT_FLOAT_EQ(in_->m.timeScale.load(), 1.5f);

  tov::PackVar rate = instance_->getPropertyValue(".targetFramerate");
  ASSERT_TRUE(rate);
  EXPECT_EQ(tovEngineValue(rate).toInt(), 12);
  // An unknown name and a null name both yield an empty value that tests false.
  EXPECT_FALSE(instance_->getPropertyValue(".noSuchProperty"));
  EXPECT_FALSE(instance_->getPropertyValue(nullptr));

  // A line is added first so that the count of 0 is the work of the clear method.
  in_->appendLogLine(zuLOG_ERROR, "shown");
  instance_->callPropertyMethod(".clearLog", tov::PackVar());
  EXPECT_EQ(in_->logLineCount(), 0u);
  EXPECT_EQ(instance_->getTickPerSecond(), 60000);
}

TEST_F(InstanceMethods, AReadPropertyHoldsNoBlockOnceItsValueIsGone) {
  // Blocks taken and not given back on this thread (the instance's own thread allocates beside it).
  std::atomic<int> live{0};
  const std::thread::id reader = std::this_thread::get_id();
  // The hook counts blocks and not bytes: a positive delta adds one, any other takes one away.
  zuMemoryProvider::setAllocationHook([&](zuMemoryHeap*, void*, int32_t delta) {
    if (std::this_thread::get_id() == reader) live += delta > 0 ? 1 : -1;
  });
  instance_->setTargetFramerate(90);
  // Counting starts after the setter, whose stored value may rightly keep a block. Four rounds of
  // reads must then balance to 0.
  live = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(instance_->getTargetFramerate(), 90u);
    EXPECT_FALSE(instance_->isDeltaTickFixed());
    EXPECT_EQ(tovEngineValue(instance_->getPropertyValue(".targetFramerate")).toInt(), 90);
  }
  // The hook refers to live and reader on this stack, so it is removed before they go out of
  // scope.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(live.load(), 0);
}

TEST_F(InstanceMethods, SwitchesReachTheRendererAndTheRecord) {
  instance_->setDrawCameraAim(true);
  EXPECT_EQ(settings().showCameraTarget, 1);
  instance_->setViewCullingEnable(false);
  EXPECT_EQ(settings().viewCulling, 0);
  instance_->setCaptureWithWriteMask(false);
  EXPECT_EQ(in_->m.captureWithWriteMask.load(), 0);
  instance_->setPickerUV(0.25f, 0.75f);
  float u = 0, v = 0;
  instance_->getPickerUV(&u, &v);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.75f);
  instance_->enableObjIDPick(true);
  EXPECT_EQ(settings().objIdPick, 1);
  EXPECT_EQ(instance_->getPickedObjID(), 0u);
  EXPECT_EQ(instance_->izvk(), nullptr);   // the recording renderer has no device

  instance_->displayDebugText("opaque", tovColor{1, 2, 3, 0});
  std::lock_guard<std::recursive_mutex> hold(in_->m.debugTextMutex);
  ASSERT_EQ(in_->m.debugLines.size(), 1u);
  // The text was given alpha 0 and is stored with 255, while red keeps its 1.
  EXPECT_EQ(in_->m.debugLines[0].color.a, 255);
  EXPECT_EQ(in_->m.debugLines[0].color.r, 1);
}

#ifndef TOV_RODUVA
TEST_F(InstanceMethods, WithoutACameraThereAreNoCoordinates) {
  // The 9s are markers: a refused call must leave the outputs as they were.
  zuVector eye{9, 9, 9, 9};
  zuRadian fov{9};
  EXPECT_FALSE(instance_->getCurrentCameraCoord(&eye, &eye, &eye, &fov));
  EXPECT_EQ(eye.x, 9.0f);
}

TEST_F(InstanceMethods, WithoutDebugModeNoRpcMethodIsRegistered) {
  bool called = false;
  // Registering without a server returns normally and has no effect, so a host can make the call
  // whether or not debug mode is on.
  instance_->registerRpcMethod("host.any", tov::RpcMethod([&](tov::PackVar*, const tov::PackVar&) {
                                 called = true;
                                 return 0;
                               }));
  EXPECT_EQ(in_->rpcServer, nullptr);
  EXPECT_EQ(instance_->getRPCServerPort(), 0);
  EXPECT_FALSE(called);
}
#endif

}  // namespace
