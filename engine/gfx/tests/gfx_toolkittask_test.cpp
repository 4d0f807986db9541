// A post-effect task's source texture: the reference it holds on it.

#include <gtest/gtest.h>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/toolkittask.h"

namespace gfx::testing {
namespace {

class NothingTask final : public zuToolkitTask {
public:
  bool initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) override { return initialized_ = true; }
  void render(zuDevice*, zuContext*, zuFramebuffer*) override {}
  void terminate() override {}
};

using ToolkitTaskTest = GfxDeviceTest;

TEST_F(ToolkitTaskTest, TheSourceHoldsOneReferenceWhateverItIsSetTo) {
  zuGrab<zuTexture> first = device_->createTexture2D(texture2D(4, 4), nullptr);
  zuGrab<zuTexture> second = device_->createTexture2D(texture2D(4, 4), nullptr);
  ASSERT_EQ(first->referenceCount(), 1);
  NothingTask task;
  task.setSrc(first.get());
  EXPECT_EQ(task.src(), first.get());
  EXPECT_EQ(first->referenceCount(), 2);
  task.setSrc(first.get());   // the same texture again
  EXPECT_EQ(first->referenceCount(), 2);
  task.setSrc(second.get());
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(second->referenceCount(), 2);
  task.setSrc(nullptr);
  EXPECT_EQ(task.src(), nullptr);
  EXPECT_EQ(second->referenceCount(), 1);
  task.setSrc(second.get());
  {
    NothingTask other;
    other.setSrc(second.get());
    EXPECT_EQ(second->referenceCount(), 3);
  }
  EXPECT_EQ(second->referenceCount(), 2);   // a task gives its source back when it goes
}

}  // namespace
}  // namespace gfx::testing
