// The light's texture slots under threads (the rows the ThreadSanitizer build runs): four slots loaded
// together on the global job manager and on the calling thread, while the light is submitted to the
// pass over and over as the frame does; a slot whose load runs reads as empty, so no reader meets the
// worker's write. And a light torn down while its loads run.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/framework/tests/light_device_test.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfx/device.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace {

using zu::amf::zuFrameworkLightManager;
using zu::amf::zuLightPiece;
using zu::sg::zuNode;

class LightTextureThreads : public amf::testing::LightDeviceTest {
protected:
  void SetUp() override {
    LightDeviceTest::SetUp();
    makePass();
    jobs_.createGlobal(64);
    root_ = zuNode::create();
  }
  void TearDown() override {
    jobs_.join();
    jobs_.destroyGlobal();
    manager_.collect(nullptr);
    root_->destroy();
    root_.reset();
    LightDeviceTest::TearDown();
  }

  zuJobManager jobs_;
  zuGrab<zuNode> root_;
  zuFrameworkLightManager manager_;
};

// Each round loads the four slots of an IES light and of a decal on the workers and then again on this
// thread (each slot's lock orders the two), submitting both lights between the requests. At the end
// every slot holds its texture and no lock is held.
TEST_F(LightTextureThreads, FourSlotsLoadSyncAndAsyncWhileTheLightsAreSubmitted) {
  zuGrab<zuNode> a = zuLightPiece::createWithNode(), b = zuLightPiece::createWithNode();
  a->setParent(root_.get(), true);
  b->setParent(root_.get(), true);
  zuLightPiece* ies = a->getPiece<zuLightPiece>();
  zuLightPiece* decal = b->getPiece<zuLightPiece>();
  ies->setLightType(zuLightPiece::IES);
  decal->setLightType(zuLightPiece::DECAL);
  for (zuLightPiece* l : {ies, decal}) l->setIntensity(1);
  zu::gfw::zuCameraParameters block;
  manager_.collect(root_.get());
  for (int round = 0; round < 24; ++round) {
    for (int slot = 0; slot < 4; ++slot) {
      const std::string name = "slot" + std::to_string(slot);
      ASSERT_TRUE(ies->setTextureAsync(name.c_str(), slot));
      ASSERT_TRUE(decal->setTextureAsync(name.c_str(), slot));
      // Only this thread starts loads, so a decal busy after the submit was busy all through it, and one
      // idle before it stayed idle: the first is left out of the frame, the second goes to it.
      const bool busyBefore = decal->isTextureBusy();
      manager_.submit(pass_.get(), &block, true);
      const bool busyAfter = decal->isTextureBusy();
      const int drawn = pass_->getLightManager()->decalCount();
      if (busyAfter) {
        EXPECT_EQ(drawn, 0) << round << " " << slot;
      }
      if (!busyBefore) {
        EXPECT_EQ(drawn, 1) << round << " " << slot;
      }
    }
    for (int slot = 0; slot < 4; ++slot) {
      const std::string name = "sync" + std::to_string(slot);
      ASSERT_TRUE(ies->setTexture(name.c_str(), slot));
      manager_.submit(pass_.get(), &block, true);
      ASSERT_TRUE(decal->setTexture(name.c_str(), slot));
    }
    EXPECT_EQ(pass_->getLightManager()->getIESLightCount(), 1u);
  }
  jobs_.join();
  EXPECT_FALSE(ies->isTextureBusy());
  EXPECT_FALSE(decal->isTextureBusy());
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_NE(ies->texture(slot), nullptr) << slot;
    EXPECT_NE(decal->texture(slot), nullptr) << slot;
  }
  manager_.submit(pass_.get(), &block, true);
  ASSERT_EQ(pass_->getLightManager()->decalCount(), 1);
  EXPECT_EQ(pass_->getLightManager()->getIESLights()[0].texture, ies->texture(0));
}

// While its load runs a slot reads as empty (the worker writes it); the IES light goes to the pass
// without its profile meanwhile.
TEST_F(LightTextureThreads, ASlotWhoseLoadRunsReadsAsEmpty) {
  zuGrab<zuNode> node = zuLightPiece::createWithNode();
  node->setParent(root_.get(), true);
  zuLightPiece* ies = node->getPiece<zuLightPiece>();
  ies->setLightType(zuLightPiece::IES);
  ies->setIntensity(1);
  const size_t before = loader_->loaded.size();
  ASSERT_TRUE(ies->setTexture("first", 0));
  loader_->close();
  const int started = loader_->starts();
  ASSERT_TRUE(ies->setTextureAsync("second", 0));
  loader_->waitForStarts(started + 1);
  EXPECT_EQ(ies->texture(0), nullptr);
  EXPECT_EQ(ies->getTexture(0), nullptr);
  zu::gfw::zuCameraParameters block;
  manager_.collect(root_.get());
  manager_.submit(pass_.get(), &block, true);
  ASSERT_EQ(pass_->getLightManager()->getIESLightCount(), 1u);
  EXPECT_EQ(pass_->getLightManager()->getIESLights()[0].texture, nullptr);
  loader_->open();
  jobs_.join();
  ASSERT_EQ(loader_->loaded.size(), before + 2);
  EXPECT_EQ(ies->texture(0), loader_->loaded.back().get());
}

// Four loads run while the light's node is destroyed: the loads keep the light, which goes with the
// last of them, taking its four textures along.
TEST_F(LightTextureThreads, ALightTornDownWhileItsLoadsRunGoesWithTheLastOne) {
  zuGrab<zuNode> node = zuLightPiece::createWithNode();
  zuLightPiece* light = node->getPiece<zuLightPiece>();
  const size_t before = loader_->loaded.size();
  loader_->close();
  const int started = loader_->starts();
  for (int slot = 0; slot < 4; ++slot) ASSERT_TRUE(light->setTextureAsync("late", slot));
  loader_->waitForStarts(started + 1);
  const void* address = light;
  node->destroy();
  node.reset();
  EXPECT_TRUE(zu::sg::zuMatter::isLive(address));
  loader_->open();
  jobs_.join();
  EXPECT_FALSE(zu::sg::zuMatter::isLive(address));
  ASSERT_EQ(loader_->loaded.size(), before + 4);
  for (size_t i = before; i < loader_->loaded.size(); ++i) EXPECT_EQ(loader_->loaded[i]->referenceCount(), 1);
}

}  // namespace
