#pragma once

// The deferred pass's shared objects for the scene tests, made of the real classes as the pass makes
// them: a toolkit resource holder of the render size (kSize x kSize unless given), the render-state
// set, the scene common resource holder, the four per-cascade shadow blocks and the temporary main
// buffer (toolkit texture 0 its depth), with the shared resource table filled from them field by
// field as the pass fills it.
// Culling views and the light manager record what they are given, so a test reads back what a
// drawable asked for and bound.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {

// Culls the spheres its predicate names (none by default) and remembers each question.
class RecordingCullingView final : public zuCullingView {
public:
  struct Question {
    float centre[3];
    float radius;
    bool useClipTest;
    uint32_t layer;
  };
  bool isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const override;

  std::function<bool(const Question&)> culls;
  mutable std::vector<Question> questions;
};

// The six buffers of the lighting set, the local-light lists a test sets, and the two cube maps
// the table lists as the current ones (1 x 1 solid textures: no mesh program samples them yet).
class RecordingLightManager final : public zuLightManager {
public:
  explicit RecordingLightManager(zuDevice* device);
  zuBuffer* getConstantBuffer(uint32_t slot) override;
  zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius) override;

  zuLocalLightList answers[3];
  uint32_t queries = 0;
  zuGrab<zuTexture> radiance, irradiance;

private:
  zuGrab<zuConstantBuffer> buffers_[6];
};

class PassResources {
public:
  static constexpr uint32_t kSize = 64;

  // Adds a test failure for every object it could not make.
  explicit PassResources(zuDevice* device, uint32_t width = kSize, uint32_t height = kSize);
  ~PassResources();
  PassResources(const PassResources&) = delete;
  PassResources& operator=(const PassResources&) = delete;

  zuPBRSharedResources* table() { return &table_; }
  zuToolkitResourceHolder& toolkit() { return toolkit_; }
  zuSceneCommonResourceHolder& common() { return common_; }
  zuRenderStateSet& states() { return states_; }
  RecordingLightManager& lights() { return lights_; }

  // The frame's 576-byte block (toolkit constant buffer 0) with what the mesh programs read of it: this
  // view-projection (row vectors) at 128, the camera position at 320 and the near and far distances of
  // the linear depth at 448 and 480 (zeros elsewhere); a cascade's block likewise.
  void setViewProjection(const float* viewProjection, const float* cameraPosition, float zNear = 0.0f,
                         float zFar = 1.0f);
  void setCascadeViewProjection(int32_t cascade, const float* viewProjection);
  // The whole frame block as given (its matrices already transposed), for programs that read more of it.
  void writeFrameBlock(const zuConstantBufferEvryFrame& block);

  // The target a draw mode's pipelines are built for, as the frame begins it: the G-buffer (modes 7
  // and 8), the composite alpha target (9), the variance shadow maps (3-6), the occlusion target (1,
  // 2), the temporary main buffer (15, and the quads).
  zuRenderBuffer* targetOf(uint32_t drawMode);
  // Points a draw context at the device and its context, the table, the holders and the state set.
  void fillDrawContext(zuDrawContext& context);
  zuRenderBuffer* gBuffer() { return toolkit_.renderTarget(0); }
  zuRenderBuffer* output() { return &output_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

private:
  void fillTable_();

  zuDevice* device_;
  uint32_t width_, height_;
  zuSceneCommonResourceHolder common_;
  zuRenderStateSet states_;
  RecordingLightManager lights_;
  zuToolkitResourceHolder toolkit_;
  zuGrab<zuConstantBuffer> singleShadow_[4];
  zuRenderBuffer output_;
  zuPBRSharedResources table_;
};

}  // namespace gfx::testing
