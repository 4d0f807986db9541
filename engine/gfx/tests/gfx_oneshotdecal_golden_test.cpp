// The golden frame of a one-shot decal at 320 x 180: the lit set with a box whose faces have texels of
// their own, and one one-shot decal over both, drawn through the deferred pass's frame and read back
// from the back buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/baked_texture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kOneshotdecalWidth = LitSetFrameTest::kFrameWidth, kOneshotdecalHeight = LitSetFrameTest::kFrameHeight;

class OneShotDecalGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kOneshotdecalWidth, kOneshotdecalHeight);
  }
  void releaseBeforeDevice() override { textures_.clear(); }

  std::vector<zuGrab<zuTexture>> textures_;
};

// Two one-shot decals with the material board's images: its blue arrow, with the board's bump map as
// its normals, projected down and away from the camera at 45 degrees (2.4 across, 3 deep) over the
// front of a box turned 0.35 on the floor: it lies over the floor in front of the box, the box's front
// face and its top; and its red ring (1.6 across) straight down onto the floor to the right in front,
// on the floor alone.
TEST_F(OneShotDecalGoldenTest, DecalsOverTheFloorAndABoxMatchTheirPicture) {
  zu::gfx::scene::zuModel* box = frame_->addModel("decal_box.scn", LitSetFrame::placement(0.35f, 1.0f, 0.3f, 0.5f, 1.2f));
  ASSERT_NE(box, nullptr);
  zuTexture* arrow = bakedTexture(device_, "board_decal_arrow.dds", textures_);
  zuTexture* bump = bakedTexture(device_, "board_bump.dds", textures_);
  zuTexture* ring = bakedTexture(device_, "board_decal_ring.dds", textures_);
  ASSERT_TRUE(arrow && bump && ring);
  frame_->render();   // every mesh's resources made

  // Rows: X across, Y back along the projection (up and towards the camera), Z square to both; then
  // the near face's centre, 1.5 before the box's front top edge along the projection.
  const float s = 0.70710678f;
  const float transform[16] = {1, 0, 0, 0, 0, s, s, 0, 0, -s, s, 0, 0.3f, 0.6f + 1.5f * s, 1.7f + 1.5f * s, 1};
  const float start[2] = {2.4f, 2.4f}, end[3] = {2.4f, 2.4f, 3.0f}, uv[4] = {0, 0, 1, 1};
  zuTexture* const textures[4] = {arrow, bump, nullptr, nullptr};
  const uint32_t colors[4] = {~0u, ~0u, ~0u, ~0u};
  void* const models[2] = {frame_->setModel(), box};
  frame_->pass().addDecalLight(true, transform, start, end, uv, 0.05f, textures, colors, 0.0f, ~0u, models, 2);
  const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.7f, 0.5f, 2.8f, 1};
  const float ringStart[2] = {1.6f, 1.6f}, ringEnd[3] = {1.6f, 1.6f, 1.0f};
  zuTexture* const ringTextures[4] = {ring, nullptr, nullptr, nullptr};
  frame_->pass().addDecalLight(true, down, ringStart, ringEnd, uv, 0.05f, ringTextures, colors, 0.0f, ~0u, models, 1);
  frame_->render();
  frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
  zvk::testing::compareWithReference(frame_->backBuffer(kOneshotdecalWidth, kOneshotdecalHeight), kOneshotdecalWidth, kOneshotdecalHeight,
                                     std::string(QEL_GFX_TEST_DATA_DIR) + "/lit_set_oneshot_decal.png",
                                     "lit_set_oneshot_decal.png");
}

}  // namespace
}  // namespace gfx::testing
