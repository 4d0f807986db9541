// Motion blur through its task at 320 x 180: the lit set with two cubes and a sphere drawn through the
// pass's frame, then the task's four passes over the frame's image with the frame's own G-buffer and
// draw records and a velocity map that turns about the middle of the picture, the result compared with
// its reviewed picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kMotionblurWidth = LitSetFrameTest::kFrameWidth, kMotionblurHeight = LitSetFrameTest::kFrameHeight;

class MotionBlurGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kMotionblurWidth, kMotionblurHeight);
    frame_->addCubesAndSphere();
  }
  void releaseBeforeDevice() override {
    velocity_.reset();
    target_.reset();
  }
  std::unique_ptr<zuRenderBuffer> velocity_, target_;
};

// The velocity turns about the picture's middle, at most 0.9 of the tile (3.4 pixels at quality 1).
TEST_F(MotionBlurGoldenTest, MotionBlurThroughItsTask) {
  frame_->render();
  velocity_ = std::make_unique<zuRenderBuffer>();
  zvkFormat format = zvkFormat::R16G16_UNORM;
  velocity_->create(device_, 1, kMotionblurWidth, kMotionblurHeight, kMotionblurWidth, kMotionblurHeight, &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED,
                    1.0f, nullptr, 0, false);
  std::vector<uint16_t> texels(size_t(kMotionblurWidth) * kMotionblurHeight * 2);
  for (uint32_t y = 0; y < kMotionblurHeight; ++y)
    for (uint32_t x = 0; x < kMotionblurWidth; ++x) {
      const float dx = (float(x) - 160.0f) / 160.0f, dy = (float(y) - 90.0f) / 90.0f;
      const float vx = std::clamp(-0.9f * dy, -1.0f, 1.0f), vy = std::clamp(0.9f * dx, -1.0f, 1.0f);
      texels[(size_t(y) * kMotionblurWidth + x) * 2] = uint16_t(std::lround((vx * 0.5f + 0.5f) * 65535.0f));
      texels[(size_t(y) * kMotionblurWidth + x) * 2 + 1] = uint16_t(std::lround((vy * 0.5f + 0.5f) * 65535.0f));
    }
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{kMotionblurWidth, kMotionblurHeight, 1};
  ASSERT_EQ(zvkUpdateTexture(velocity_->attachment(0)->getZvkTexture(), &sub, &origin, &extent,
                             uint32_t(texels.size() * 2), texels.data()),
            zvkSUCCESS);

  zuPBRRenderingPass& pass = frame_->pass();
  zuToolkitResourceHolder* holder = pass.toolkitResources();
  // The holder's jitter draws on the process's random numbers: the picture takes a jitter of its own.
  std::vector<uint8_t> jitter(32 * 32 * 4);
  std::mt19937 random(79);
  for (uint8_t& j : jitter) j = uint8_t(random() >> 24);
  const zvkExtent3D jitterExtent{32, 32, 1};
  ASSERT_EQ(zvkUpdateTexture(holder->getDefaultTexture(1)->getZvkTexture(), &sub, &origin, &jitterExtent,
                             uint32_t(jitter.size()), jitter.data()),
            zvkSUCCESS);
  zuMotionBlur task;
  ASSERT_TRUE(task.initialize(device_, &pass.renderStates(), holder));
  task.setQuality(device_, 1);
  task.setVelocityMap(device_, velocity_.get());
  task.setPrevDepth(holder->getDefaultTexture(9));
  task.setDrawParameter(pass.frameDataBuffer(1));
  task.setSrc(pass.getOutputTexture(device_));
  zuPostEffectPS block{};
  task.writeGlobalValues(reinterpret_cast<uint8_t*>(&block), 15, false, false, kMotionblurWidth, kMotionblurHeight, kMotionblurWidth, kMotionblurHeight);
  target_ = floatTarget(device_, kMotionblurWidth, kMotionblurHeight);
  frame_->record([&](zuContext* context) {
    context->updateBuffer(holder->getConstantBuffer(3), 0, sizeof block, &block);
    task.render(device_, context, target_->framebuffer());
  });
  const std::vector<float> blurred = readFloatTexels(target_->attachment(0), kMotionblurWidth, kMotionblurHeight);
  std::vector<uint8_t> rgba(blurred.size());
  for (size_t i = 0; i < blurred.size(); ++i)
    rgba[i] = (i % 4 == 3) ? 255 : uint8_t(std::lround(std::clamp(blurred[i], 0.0f, 1.0f) * 255.0f));
  task.terminate();
  const char* file = "lit_set_motion_blur.png";
  zvk::testing::compareWithReference(rgba, kMotionblurWidth, kMotionblurHeight, std::string(QEL_GFX_TEST_DATA_DIR) + "/" + file, file);
}

}  // namespace
}  // namespace gfx::testing
