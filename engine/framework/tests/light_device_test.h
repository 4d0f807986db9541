#pragma once

// The light rows' fixture: a property database, a windowless device on the software GPU, the gated
// texture loader and, when a row asks for it, the deferred pass set up on that device (its set-up loads
// its default textures through the loader). Torn down in the reverse order.

#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/gated_texture_loader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace amf::testing {

class LightDeviceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    device_ = new zuDevice;
    zuDeviceSettings settings;
    settings.width = 64;
    settings.height = 64;
    ASSERT_TRUE(device_->initialise(settings));
    loader_ = std::make_unique<GatedTextureLoader>(device_);
  }
  void makePass() {
    pass_ = std::make_unique<::zuPBRRenderingPass>();
    ASSERT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, 64, 32}));
  }
  void TearDown() override {
    if (pass_) {
      pass_->clearLights();
      pass_->terminate();
      pass_.reset();
    }
    loader_.reset();
    device_->present(true);
    device_->terminate();
    delete device_;
    SgDatabaseTest::TearDown();
  }

  zuDevice* device_ = nullptr;
  std::unique_ptr<GatedTextureLoader> loader_;
  std::unique_ptr<::zuPBRRenderingPass> pass_;
};

}  // namespace amf::testing
