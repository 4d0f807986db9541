#pragma once

// The renderer's own gizmos, expanded on the GPU: zuDebugRenderer keeps a frame's line records (wire
// boxes, spheres and cylinders by a matrix, world segments, clip-space segments), sphere instances
// and box instances, uploads each list once and draws it twice, first the parts hidden behind the
// scene faint (depth greater, alpha x 0.05), then the visible parts (depth less, full alpha).
// zuDebugRenderingPass hosts such drawers: each frame it calls every registered drawer once to upload
// (stage 0) and once inside a render pass on its framebuffer to draw (stage 7).
//
// Lines are expanded by a geometry stage; spheres (icosahedron outlines) and boxes (solid, flat or
// rounded) by tessellation. Render thread only.

#include <cstdint>
#include <vector>

#include "zu/gfx/device.h"
#include "zu/gfx/frameconstants.h"

namespace zu::gfw {

// The debug shaders read the frame block (`zuConstantBufferEvryFrame`, geometry, domain and pixel
// stage slot 0): its view-projection, eye and aim.

struct zuDebugLineRecord {
  float a[4], b[4], c[4], d[4];
  uint32_t colour;
  uint32_t kind;   // 0 wire box, 1 wire sphere, 2 wire cylinder (a-d the rows), 3 world segment, 4 clip segment
};
static_assert(sizeof(zuDebugLineRecord) == 72);

struct zuDebugSphereInstance {
  float rows[16];
  uint32_t colour;
  uint32_t kind;   // always 1
};
static_assert(sizeof(zuDebugSphereInstance) == 72);

struct zuDebugBoxInstance {
  float rows[16];
  float shape[3];   // tessellation factor, roundness, vertical keep
  uint32_t colour;
};
static_assert(sizeof(zuDebugBoxInstance) == 80);

// What a registered drawer is called with.
struct zuDebugStageContext {
  zuDevice* device = nullptr;
  uint32_t stage = 0;   // 0 upload, 7 draw inside the render pass
  zuContext* context = nullptr;
};
using zuDebugDrawCallback = void (*)(void* owner, const zuDebugStageContext& stage);

class zuDebugRenderingPass : public zuMemoryAllocatable<zuDebugRenderingPass> {
public:
  zuDebugRenderingPass() = default;
  // Asserts "!activeList_" when drawers are still registered.
  ~zuDebugRenderingPass();
  zuDebugRenderingPass(const zuDebugRenderingPass&) = delete;
  zuDebugRenderingPass& operator=(const zuDebugRenderingPass&) = delete;

  // Newest first.
  void addDrawer(void* owner, zuDebugDrawCallback callback);
  void removeDrawer(void* owner);
  size_t drawerCount() const { return drawers_.size(); }

  void setFrameBuffer(zuFramebuffer* frameBuffer) { frameBuffer_ = frameBuffer; }
  // Every drawer uploads, then draws inside a render pass on the framebuffer (not cleared). Without a
  // framebuffer the error line "<DEBUG_ASSERT> frameBuffer_" and nothing is drawn.
  void render(zuDevice* device);

private:
  struct Entry {
    void* owner;
    zuDebugDrawCallback callback;
  };
  std::vector<Entry> drawers_;
  zuFramebuffer* frameBuffer_ = nullptr;
};

class zuDebugRenderer : public zuMemoryAllocatable<zuDebugRenderer> {
public:
  zuDebugRenderer() = default;
  ~zuDebugRenderer();
  zuDebugRenderer(const zuDebugRenderer&) = delete;
  zuDebugRenderer& operator=(const zuDebugRenderer&) = delete;

  // Builds the states, constant buffers and the line, sphere and box pipelines for the render pass;
  // false when the line shaders or a line pipeline could not be made (a sphere or box pipeline that
  // could not be made is logged, and its list is not drawn).
  bool initialize(zuDevice* device, zuBuffer* frameConstants, zuRenderPass* renderPass);
  void terminate();

  void addLineSegment(const float a[4], const float b[4], uint32_t colour);
  // Pairs of points (a, b), four floats each.
  void addLineSegments(const float (*pairs)[2][4], uint32_t count, uint32_t colour);
  void addWireBox(const float transform[16], uint32_t colour);
  // Outlines a rectangle in clip space (x and y from -1 to 1).
  void addScreenRectangle(float x0, float y0, float x1, float y1, uint32_t colour);
  void addSphere(const float transform[16], uint32_t colour);
  void addBox(const float transform[16], uint32_t colour);
  void addRoundBox(const float transform[16], uint32_t colour);

  // Stage 0: the two strength constants and every non-empty list into its buffer (grown to the
  // list's capacity when too small).
  void upload(zuDevice* device, zuContext* context);
  // Stage 7: hidden parts, then visible parts; the lists are emptied.
  void draw(zuContext* context);

  void registerOn(zuDebugRenderingPass& pass) { pass.addDrawer(this, &zuDebugRenderer::stageCallback); }
  void unregisterFrom(zuDebugRenderingPass& pass) { pass.removeDrawer(this); }

  const std::vector<zuDebugLineRecord>& lines() const { return lines_; }
  const std::vector<zuDebugSphereInstance>& spheres() const { return spheres_; }
  const std::vector<zuDebugBoxInstance>& boxes() const { return boxes_; }
  // Size of the line buffer in records (0 before the first upload), and the draws of the last frame.
  uint32_t lineBufferCapacity() const { return lineCapacity_; }
  uint32_t lastDrawCount() const { return lastDraws_; }

private:
  static void stageCallback(void* owner, const zuDebugStageContext& stage);
  void addBoxInstance(const float transform[16], uint32_t colour, float tessellation, float roundness);

  zuDevice* device_ = nullptr;
  zuGrab<zuBuffer> lineBuffer_, sphereBuffer_, boxBuffer_;
  uint32_t lineCapacity_ = 0, sphereCapacity_ = 0, boxCapacity_ = 0;
  zuDeviceObjectOwner<zuShader> lineVS_, lineGS_, linePS_;
  zuDeviceObjectOwner<zuVertexFormat> lineFormat_;
  zuDeviceObjectOwner<zuDepthStencilState> visible_, hidden_;
  zuDeviceObjectOwner<zuBlendState> blend_;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer_;
  zuGrab<zuConstantBuffer> strength_[2];
  zuDeviceObjectOwner<zuPipeline> linePipeline_[2];
  zuDeviceObjectOwner<zuShader> sphereVS_, sphereHS_, sphereDS_, sphereGS_, boxVS_, boxHS_, boxDS_, boxPS_;
  zuDeviceObjectOwner<zuVertexFormat> sphereFormat_, boxFormat_;
  zuDeviceObjectOwner<zuPipeline> spherePipeline_[2], boxPipeline_[2];
  std::vector<zuDebugLineRecord> lines_;
  std::vector<zuDebugSphereInstance> spheres_;
  std::vector<zuDebugBoxInstance> boxes_;
  uint32_t lastDraws_ = 0;
};

}  // namespace zu::gfw
