#pragma once

// The scene viewer's manipulator gizmos: seven fixed meshes (move arrows, the three plane handles,
// the rotation rings, the free ring, the scale handles) built once, up to 32 of them placed per frame
// by a matrix each, drawn lit from the view direction into the colour target and, part by part, their
// identifiers into the second target for picking. The part whose identifier is the current one is
// drawn highlighted (yellow, half transparent). Registered with the debug rendering pass, which calls
// it to upload (stage 0) and to draw (any other stage). Render thread only.

#include <cstdint>
#include <vector>

#include "zu/gfw/debugrenderer.h"
#include "zu/gfx/device.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfw {

// A gizmo vertex: position (w 1), normal, RGBA8 colour (red in bits 0-7), part identifier.
struct zuToolUIVertex {
  float position[4];
  float normal[4];
  uint32_t colour;
  uint32_t id;
};
static_assert(sizeof(zuToolUIVertex) == 40);

// Part identifiers: bit 0 the x axis, 1 y, 2 z, and the high bit.
enum zuToolUIPart : uint32_t {
  zuTOOLUI_X = 0x80000001u,
  zuTOOLUI_Y = 0x80000002u,
  zuTOOLUI_Z = 0x80000004u,
  zuTOOLUI_XY = 0x80000003u,
  zuTOOLUI_XZ = 0x80000005u,
  zuTOOLUI_YZ = 0x80000006u,
  zuTOOLUI_ALL = 0x80000007u,
};

// Every gizmo colour has alpha 0x60.
inline constexpr uint32_t zuTOOLUI_RED = 0x600000FFu, zuTOOLUI_GREEN = 0x6000FF00u, zuTOOLUI_BLUE = 0x60FF0000u,
                          zuTOOLUI_WHITE = 0x60FFFFFFu;

// The gizmo block (vertex slot 2): the placement transposed and the current identifier, 68 bytes.
struct zuToolUIBlock {
  float worldMatrix[16];
  uint32_t currentObjID;
};
static_assert(sizeof(zuToolUIBlock) == 68);

class zuToolUIPrimitive : public zuMemoryAllocatable<zuToolUIPrimitive> {
public:
  static constexpr uint32_t kKindCount = 7;
  static constexpr uint32_t kMaxBatches = 32;
  enum Kind : uint32_t {
    kMoveArrows = 0, kPlaneYZ = 1, kPlaneXZ = 2, kPlaneXY = 3, kRotationRings = 4, kFreeRing = 5, kScaleHandles = 6,
  };

  // The triangle list of mesh `kind` in the gizmo's unit space (front faces counter-clockwise); empty
  // for a kind above 6.
  static std::vector<zuToolUIVertex> buildMesh(uint32_t kind);

  zuToolUIPrimitive() = default;
  ~zuToolUIPrimitive();
  zuToolUIPrimitive(const zuToolUIPrimitive&) = delete;
  zuToolUIPrimitive& operator=(const zuToolUIPrimitive&) = delete;

  // The meshes, the programs "res://shaders/toolui.vso" and ".pso", the states and the 32 batch
  // pipelines for `renderPass` (colour and identifier targets with depth), with the frame block at
  // vertex slot 0. False when a program or a pipeline could not be made.
  bool initialize(zuDevice* device, zuBuffer* frameConstants, zuRenderPass* renderPass);
  void terminate();

  // Queues mesh `kind` placed by `matrix` (row vectors) for this frame. The 33rd push of a frame logs
  // "Can not daraw tool ui primitive any more." and is dropped; a kind outside 0-6 is refused with a
  // line of its own.
  void push(uint32_t kind, const zu::sg::zuMatrix& matrix);
  // The highlighted part (0xFFFFFFFF: none).
  void setCurrentObjectId(uint32_t id) { currentObjectId_ = id; }
  uint32_t currentObjectId() const { return currentObjectId_; }
  uint32_t batchCount() const { return batchCount_; }
  uint32_t batchKind(uint32_t slot) const { return batches_[slot].kind; }

  // The queued batches' blocks written on `context`.
  void upload(zuContext* context);
  // One draw per queued batch (its pipeline, its mesh); the batch count back to 0.
  void draw(zuContext* context);
  // The debug rendering pass's callback: upload on stage 0, draw on any other.
  static void stageCallback(void* owner, const zuDebugStageContext& stage);
  void registerOn(zuDebugRenderingPass& pass) { pass.addDrawer(this, &zuToolUIPrimitive::stageCallback); }
  void unregisterFrom(zuDebugRenderingPass& pass) { pass.removeDrawer(this); }
  // Draws issued by the last `draw`.
  uint32_t lastDraws() const { return lastDraws_; }

private:
  struct Batch {
    uint32_t kind = 0;
    zu::sg::zuMatrix matrix = zu::sg::zuMatrix::identity();
    zuGrab<zuConstantBuffer> block;
    zuDeviceObjectOwner<zuPipeline> pipeline;
  };

  zuDeviceObjectOwner<zuShader> vertexShader_, pixelShader_;
  zuDeviceObjectOwner<zuDepthStencilState> depthStencil_;
  zuDeviceObjectOwner<zuBlendState> blend_;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer_;
  zuDeviceObjectOwner<zuVertexFormat> format_;
  zuGrab<zuBuffer> meshes_[kKindCount];
  uint32_t meshVertices_[kKindCount] = {};
  Batch batches_[kMaxBatches];
  uint32_t batchCount_ = 0;
  uint32_t currentObjectId_ = 0xFFFFFFFFu;
  uint32_t lastDraws_ = 0;
};

}  // namespace zu::gfw
