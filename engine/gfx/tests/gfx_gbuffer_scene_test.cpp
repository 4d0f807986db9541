// The G-buffer step over baked models drawn by their own draw functions through the scene holder's
// G-buffer programs, at 320 x 180: the baker's lit set (its floor) with cubes and wedges standing on
// it, gathered and brought up to date by the mesh phases, then recorded by the step's eight jobs on
// one worker and on eight. The five targets must agree byte for byte, and albedo, normal, linear depth
// and the draw records (in false colour) match their reviewed pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_model_util.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "qel_build_paths.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfx/context.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/model.h"

namespace {

using gfx::testing::MeshPassFrame;
using gfx::testing::PassResources;
using gfx::testing::SceneModelTest;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;

constexpr uint32_t kWidth = 320, kHeight = 180;

class GBufferSceneTest : public SceneModelTest, public MeshPassFrame {
protected:
  void SetUp() override {
    SceneModelTest::SetUp();
    bakedTextures_ = true;   // the lit set's floor and the cubes with their baked textures
    context_ = std::make_unique<PassResources>(device_, kWidth, kHeight);
    attach(device_, context_.get());
    arg_.useAltPipeline = true;   // no depth pre-pass: the G-buffer draws write depth
    for (auto& c : jobContexts_) {
      int32_t level = 1;
      c.reset(device_->createContext(&level));
    }
    // The lit set's camera: 2 up and 8 back, looking at the origin.
    const float pitch = std::atan2(2.0f, 8.0f);
    setCamera(gfx::testing::multiply(gfx::testing::translation(0, -2, -8), gfx::testing::rotationX(pitch)),
              {0, 2, 8, 1});
  }
  void TearDown() override {
    for (auto& c : jobContexts_) c.reset();
    device_->context()->reclaim();
    SceneModelTest::TearDown();
  }

  // The lit set, and two rows of cubes and wedges on its floor, each in its own colour; the back row
  // static (node flag bit 3), so that the static and the dynamic jobs both record.
  void buildScene() {
    zuModel* set = model("lit_set.scn");
    ASSERT_NE(set, nullptr);
    registerModel(set);
    for (int i = 0; i < 12; ++i) {
      zuModel* m = model(i % 2 ? "wedge.scn" : "cube.scn", [i](zuModelResource& r) {
        if (i >= 6) const_cast<zuNodeHeader&>(r.nodeHeaders()[0]).flags |= 0x8;
      });
      ASSERT_NE(m, nullptr);
      m->modelMatrix() = gfx::testing::multiply(gfx::testing::rotationY(0.4f * float(i)),
                                                gfx::testing::translation(float(i % 6) * 1.3f - 3.25f, 0.5f,
                                                                          i < 6 ? 0.5f : -1.5f));
      const float colour[4] = {0.2f + 0.06f * float(i), float(i % 3) * 0.4f, 1.0f - 0.07f * float(i), 1.0f};
      for (uint32_t k = 0; k < m->getMaterialCount(); ++k) m->getMaterial(k)->setAlbedoColor(colour);
      registerModel(m);
    }
  }

  // One frame: gathering and buffers, then the G-buffer step on `jobs`; the five targets read back.
  std::vector<std::vector<uint32_t>> drawFrame(uint32_t frameId, zuJobGroup* jobs, zuGBufferStatistics* stats) {
    gatherAndUpdate(frameId);
    zuGBufferStep step;
    step.drawContext = &arg_;
    step.queues = &main_;
    step.target = context_->gBuffer();
    step.frameContext = device_->context();
    for (uint32_t i = 0; i < kGBufferJobCount; ++i) step.jobContexts[i] = jobContexts_[i].get();
    step.jobs = jobs;
    zuContext* frame = device_->context();
    frame->beginCommand(nullptr, 0);
    EXPECT_TRUE(zuRenderToGBuffer(step, stats));
    frame->endCommand();
    EXPECT_EQ(frame->submit(), zvkSUCCESS);
    zvkQueueWaitIdle(device_->getZvkInstance());
    std::vector<std::vector<uint32_t>> targets;
    for (uint32_t t = 0; t < 5; ++t) targets.push_back(readTarget(t));
    return targets;
  }

  zuDeviceObjectOwner<zuContext> jobContexts_[kGBufferJobCount];
};

// A job group over a manager of its own with `workers` workers.
struct Workers {
  explicit Workers(int workers) { manager.initialize("gbuffer jobs", 64, workers); }
  zuJobManager manager;
  zuJobGroup group{&manager};
};

// RGBA bytes of a picture of one target: albedo as stored, the signed normal as n x 0.5 + 0.5, linear
// depth as grey (0 at the camera, white at 16 units and beyond), each draw record in its own colour.
std::vector<uint8_t> picture(uint32_t target, const std::vector<uint32_t>& texels) {
  std::vector<uint8_t> rgba(texels.size() * 4, 255);
  for (size_t i = 0; i < texels.size(); ++i) {
    const uint32_t t = texels[i];
    uint8_t* p = &rgba[i * 4];
    switch (target) {
    case 0: std::memcpy(p, &t, 4); break;
    case 1:
      for (int k = 0; k < 3; ++k) {
        const float n = std::max(-1.0f, float(int8_t(t >> (8 * k))) / 127.0f);
        p[k] = uint8_t(std::lround((n * 0.5f + 0.5f) * 255.0f));
      }
      break;
    case 3: {
      const uint32_t h = t == 0 ? 0 : (t * 2654435761u) | 0x404040u;
      p[0] = uint8_t(h), p[1] = uint8_t(h >> 8), p[2] = uint8_t(h >> 16);
      break;
    }
    case 4: {
      float depth;   // 0 to 1 between the camera's near and far distances
      std::memcpy(&depth, &t, 4);
      const float distance = MeshPassFrame::kNear + depth * (MeshPassFrame::kFar - MeshPassFrame::kNear);
      p[0] = p[1] = p[2] = uint8_t(std::lround(std::clamp(distance / 16.0f, 0.0f, 1.0f) * 255.0f));
      break;
    }
    default: break;
    }
  }
  return rgba;
}

TEST_F(GBufferSceneTest, OneWorkerAndEightGiveTheSameGBufferAndItsPictures) {
  buildScene();
  Workers one(1), eight(8);
  zuGBufferStatistics first, second;
  const std::vector<std::vector<uint32_t>> single = drawFrame(1, &one.group, &first);
  const std::vector<std::vector<uint32_t>> many = drawFrame(2, &eight.group, &second);
  EXPECT_GT(first.items, 12u);
  EXPECT_EQ(first.items, second.items);
  EXPECT_EQ(first.executed, second.executed);
  EXPECT_GT(second.executed, 4u);   // the items spread over static and dynamic jobs
  for (uint32_t t = 0; t < 5; ++t) EXPECT_TRUE(single[t] == many[t]) << "target " << t;

  struct Reference {
    uint32_t target;
    const char* file;
  } references[] = {
      {0, "gbuffer_scene_albedo.png"},
      {1, "gbuffer_scene_normal.png"},
      {4, "gbuffer_scene_linear_depth.png"},
      {3, "gbuffer_scene_draw_records.png"},
  };
  for (const Reference& r : references)
    zvk::testing::compareWithReference(picture(r.target, many[r.target]), kWidth, kHeight,
                                       std::string(QEL_GFX_TEST_DATA_DIR) + "/" + r.file, r.file);
}

}  // namespace
