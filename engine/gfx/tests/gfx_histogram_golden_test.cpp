// The histogram overlay's golden frame in the deferred pass's own frame at 320 x 180 on the software
// GPU: the baker's lit set with two cubes and a sphere standing on it, the histogram switched on over
// a range that makes a bin of 5 % of the pixels fill its quarter, the frame copied onto the back
// buffer, read back and compared with its reviewed picture.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/histogram.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kHistogramWidth = LitSetFrameTest::kFrameWidth, kHistogramHeight = LitSetFrameTest::kFrameHeight;

class HistogramGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kHistogramWidth, kHistogramHeight);
    frame_->addCubesAndSphere();
  }
};

TEST_F(HistogramGoldenTest, TheOverlayMatchesItsPicture) {
  zuPBRRenderingPass& pass = frame_->pass();
  ASSERT_NE(dynamic_cast<zuHistogram*>(pass.task(zuPBRRenderingPass::kHistogramTask)), nullptr);
  pass.setHistogram(true, 0.0f, 0.05f);
  frame_->render();
  frame_->record([&](zuContext*) { pass.copyToBackBuffer(device_); });
  const std::string file = std::string(QEL_GFX_TEST_DATA_DIR) + "/lit_set_frame_histogram.png";
  zvk::testing::compareWithReference(frame_->backBuffer(kHistogramWidth, kHistogramHeight), kHistogramWidth, kHistogramHeight, file,
                                     "lit_set_frame_histogram.png");
}

}  // namespace
}  // namespace gfx::testing
