#pragma once

// One frame of a tiny pass over the pass's real shared objects (PassResources): the registered items,
// the queues of every kind, two shadow cascades, the culling views and the indirect-draw arrays, run
// phase by phase on a device's context, and the G-buffer's albedo target read back.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/pass_resources.h"
#include "engine/gfx/tests/registration_pass.h"
#include "zu/gfx/model.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/rendertarget.h"

namespace gfx::testing {

using zu::sg::zuMatrix;

inline zuMatrix multiply(const zuMatrix& a, const zuMatrix& b) { return zu::sg::zuMatrixMultiply(a, b); }

inline zuMatrix translation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
  return m;
}

inline zuMatrix rotationX(float a) {
  zuMatrix m = zuMatrix::identity();
  m.at(1, 1) = std::cos(a), m.at(1, 2) = std::sin(a), m.at(2, 1) = -std::sin(a), m.at(2, 2) = std::cos(a);
  return m;
}

inline zuMatrix rotationY(float a) {
  zuMatrix m = zuMatrix::identity();
  m.at(0, 0) = std::cos(a), m.at(0, 2) = -std::sin(a), m.at(2, 0) = std::sin(a), m.at(2, 2) = std::cos(a);
  return m;
}

// A row-vector placement: turned about y, scaled, then moved.
inline zuMatrix placed(float turn, float scale, float x, float y, float z) {
  zuMatrix m = rotationY(turn);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(r, c) *= scale;
  return multiply(m, translation(x, y, z));
}

// Looking down -z, depth 0 to 1, row vectors.
inline zuMatrix perspective(float fovY, float aspect, float zn, float zf) {
  const float f = 1.0f / std::tan(fovY / 2);
  zuMatrix m{};
  m.at(0, 0) = f / aspect;
  m.at(1, 1) = f;
  m.at(2, 2) = zf / (zn - zf);
  m.at(2, 3) = -1;
  m.at(3, 2) = zn * zf / (zn - zf);
  return m;
}

// The albedo the cube silhouette picture (tests/data/cube_silhouette.png) is drawn in.
inline constexpr float kSilhouetteOrange[4] = {1.0f, 0.5f, 0.25f, 1.0f};

class MeshPassFrame {
public:
  static constexpr uint32_t kMaxDraws = 64;
  // The camera's near and far distances: G-buffer RT4 holds the view distance as 0 to 1 between them.
  static constexpr float kNear = 0.1f, kFar = 100.0f;

  // Points the draw context at the device, the context, the shared resource table and the frame's
  // queues and arrays, with the camera 3 units back on +z.
  void attach(zuDevice* device, PassResources* resources) {
    frameDevice_ = device;
    resources_ = resources;
    resources->fillDrawContext(arg_);
    arg_.mainQueueSet = &main_;
    arg_.shadowQueueSets[0] = &shadows_[0];
    arg_.shadowQueueSets[1] = &shadows_[1];
    arg_.shadowQueueSetCount = 2;
    arg_.cascadeViews[0] = &cascadeViews_[0];
    arg_.cascadeViews[1] = &cascadeViews_[1];
    arg_.cascadeCount = 2;
    arg_.transparentQueue = &transparent_;
    arg_.transparentLateQueue = &late_;
    arg_.decalClearQueue = &decalClear_;
    arg_.customOpaqueQueue = &customOpaque_;
    arg_.colorOnlyQueue = &colorOnly_;
    arg_.indirectQueue = &indirect_;
    arg_.cullingView = &view_;
    arg_.indirectArgs = indirectArgs_;
    arg_.spheres = spheres_;
    arg_.drawRecords = records_;
    arg_.objectIds = objectIds_;
    arg_.idColors = idColors_;
    setCamera(translation(0, 0, -3), {0, 0, 3, 1});
  }

  void setCamera(const zuMatrix& view, std::array<float, 4> eye) {
    arg_.viewMatrix = view;
    std::memcpy(arg_.cameraPosition, eye.data(), 16);
    const float aspect = float(resources_->width()) / float(resources_->height());
    const zuMatrix vp = multiply(view, perspective(0.9f, aspect, kNear, kFar));
    resources_->setViewProjection(vp.m, eye.data(), kNear, kFar);
  }

  void registerModel(zu::gfx::scene::zuModel* m) { m->registerDraws(&registered_); }

  // A new frame: the queues emptied, the running offsets back at 0.
  void beginFrame(uint32_t frameId) {
    arg_.frameNumber = frameId;
    main_.clearCounts();
    shadows_[0].clearCounts();
    shadows_[1].clearCounts();
    for (zuRenderQueue* q : {&transparent_, &late_, &decalClear_, &customOpaque_, &colorOnly_, &indirect_}) q->clearCount();
    arg_.indirectArgsOffset = 0;
    arg_.drawIndirectIndex = 0;
    arg_.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    arg_.drawCount = 0;
    arg_.totalIndices = 0;
  }
  // Runs a phase over every registered item (phases 0, 21, 22) or over a queue's items.
  void runAll(uint32_t phase) {
    arg_.drawMode = phase;
    registered_.drawRegistrations(&arg_);
  }
  void runQueueSet(zuRenderQueueSet& set, uint32_t phase) {
    arg_.drawMode = phase;
    set.drawAll(&arg_, false);
  }
  static uint32_t total(const zuRenderQueueSet& set) { return set.countStatic() + set.countDynamic(); }

  // The gathering and buffer phases of a frame (the per-draw constants uploaded after them), recorded
  // and submitted.
  void gatherAndUpdate(uint32_t frameId) {
    zuContext* c = frameDevice_->context();
    c->beginCommand(nullptr, 0);
    beginFrame(frameId);
    runAll(zuPHASE_COLLECTING);
    arg_.drawMode = zuPHASE_UPDATE_BUFFER;
    indirect_.draw(&arg_, false);
    resources_->toolkit().flushConstantBuffers(c);
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS);
  }

  // Records the phases of a frame into the G-buffer: gathering, buffers, then the G-buffer draws of
  // the main queues (the five targets and depth at the G-buffer step's clear values first).
  void recordFrame(uint32_t frameId) {
    zuContext* c = frameDevice_->context();
    c->beginCommand(nullptr, 0);
    beginFrame(frameId);
    runAll(zuPHASE_COLLECTING);
    arg_.drawMode = zuPHASE_UPDATE_BUFFER;
    indirect_.draw(&arg_, false);
    resources_->toolkit().flushConstantBuffers(c);
    beginTarget(c, zuPHASE_RENDER_TO_GBUFFER);
    runQueueSet(main_, zuPHASE_RENDER_TO_GBUFFER);
    c->endRenderPass();
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS);
  }

  // Begins the target the draw mode's pipelines are built for, viewport and scissor at its size: the
  // G-buffer at the G-buffer step's clear values; any other target keeps its colours, its depth
  // cleared to 1 first.
  void beginTarget(zuContext* c, uint32_t drawMode) {
    zuRenderBuffer* target = resources_->targetOf(drawMode);
    if (target == resources_->gBuffer()) {
      zvkClearValue clears[kGBufferClearValueCount];
      zuGBufferClearValues(clears);
      c->beginRenderPass(target->currentRenderPass(), kGBufferClearValueCount, clears, false);
    } else {
      zvkClearValue far{};
      far.depthStencil.depth = 1.0f;
      c->clearTexture(target->depthTexture(), far, {0, 1, 0, 1});
      c->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    }
    const uint32_t w = target->getViewportWidth(), h = target->getViewportHeight();
    c->setViewport({0, 0, w, h, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, w, h};
    c->setScissors(1, &scissor);
  }

  // A G-buffer target: 0 albedo (the flags in alpha), 1 normal, 2 AO/roughness/metallic/shadow, 3 the
  // draw record, 4 linear depth; 32 bits a texel.
  std::vector<uint32_t> readTarget(uint32_t index = 0) {
    return readTexels(resources_->gBuffer()->attachment(index)->getZvkTexture(), resources_->width(),
                      resources_->height());
  }

  zuDrawContext arg_;
  RecordingCullingView view_, cascadeViews_[2];
  static constexpr uint32_t kQueueCapacity = 10000;
  RegistrationPass registered_;
  zuRenderQueueSet main_{kQueueCapacity};
  zuRenderQueueSet shadows_[2] = {zuRenderQueueSet{kQueueCapacity}, zuRenderQueueSet{kQueueCapacity}};
  zuRenderQueue transparent_{kQueueCapacity}, late_{kQueueCapacity}, decalClear_{kQueueCapacity},
      customOpaque_{kQueueCapacity}, colorOnly_{kQueueCapacity}, indirect_{kQueueCapacity};
  uint32_t indirectArgs_[kMaxDraws * 5] = {};
  float spheres_[kMaxDraws * 4] = {};
  uint8_t records_[(kMaxDraws + 1) * 32] = {};
  uint32_t objectIds_[kMaxDraws + 1] = {};
  uint32_t idColors_[kMaxDraws + 1] = {};

private:
  zuDevice* frameDevice_ = nullptr;
  PassResources* resources_ = nullptr;
};

}  // namespace gfx::testing
