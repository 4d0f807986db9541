// The tool-UI gizmos: the seven meshes built on the CPU, the programs, states and batch pipelines,
// and the per-frame queue of placed meshes.

#include "zu/gfw/tooluiprimitive.h"

#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/context.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/shaderlibrary.h"

namespace zu::gfw {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr int32_t kTriangleList = 4;
// Sixteen matrix floats and the object id make the 68 bytes; 80 is the next multiple of 16.
constexpr uint32_t kBlockSize = 80;   // 68 bytes of data


// An axis and two unit vectors across it with across0 x across1 = axis.
struct Frame {
  zuVector3 axis, across0, across1;
};
// Each row shifts the one before it cyclically, which keeps across0 x across1 = axis. Swapping two
// vectors in a row would reverse the winding of the tubes, discs and cones built on it, and
// back-face culling would then hide their outer sides.
constexpr Frame kFrames[3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                              {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                              {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
constexpr uint32_t kAxisIds[3] = {zuTOOLUI_X, zuTOOLUI_Y, zuTOOLUI_Z};
constexpr uint32_t kAxisColours[3] = {zuTOOLUI_RED, zuTOOLUI_GREEN, zuTOOLUI_BLUE};

class Builder {
public:
  Builder(uint32_t colour, uint32_t id) : colour_(colour), id_(id) {}
  // Affects vertices appended from here on; those already in out keep the colour and id they were
  // given.
  void set(uint32_t colour, uint32_t id) { colour_ = colour, id_ = id; }
  void vertex(zuVector3 p, zuVector3 n) { out.push_back({{p.x, p.y, p.z, 1.0f}, {n.x, n.y, n.z, 0.0f}, colour_, id_}); }
  // Counter-clockwise seen from the side the normals face.
  void triangle(zuVector3 a, zuVector3 na, zuVector3 b, zuVector3 nb, zuVector3 c, zuVector3 nc) { vertex(a, na), vertex(b, nb), vertex(c, nc); }
  void flat(zuVector3 a, zuVector3 b, zuVector3 c, zuVector3 n) { triangle(a, n, b, n, c, n); }

  // Unit vector at `angle` around the axis: 0 gives across0 and a quarter turn gives across1. The
  // last segment of a loop ends at kTwoPi, whose float sine is not quite zero, so the seam closes
  // to within rounding.
  zuVector3 ring(const Frame& f, float angle) { return f.across0 * std::cos(angle) + f.across1 * std::sin(angle); }
  // The side of a tube of `radius` along the frame's axis from `from` to `to`.
  void tube(const Frame& f, float radius, float from, float to, int segments) {
    for (int i = 0; i < segments; ++i) {
      // Two triangles per segment with radial normals, so the side shades round. Just the outer
      // wall is built and the ends stay open; a caller that needs a cap adds a disc.
      const zuVector3 r0 = ring(f, kTwoPi * i / segments), r1 = ring(f, kTwoPi * (i + 1) / segments);
      const zuVector3 a = f.axis * from + r0 * radius, b = f.axis * from + r1 * radius;
      const zuVector3 c = f.axis * to + r1 * radius, d = f.axis * to + r0 * radius;
      triangle(a, r0, b, r1, c, r1);
      triangle(a, r0, c, r1, d, r0);
    }
  }
  // A disc across the axis at `at`, facing along the axis (`up`) or against it.
  void disc(const Frame& f, float radius, float at, bool up, int segments) {
    const zuVector3 centre = f.axis * at, n = up ? f.axis : f.axis * -1.0f;
    for (int i = 0; i < segments; ++i) {
      const zuVector3 a = centre + ring(f, kTwoPi * i / segments) * radius;
      const zuVector3 b = centre + ring(f, kTwoPi * (i + 1) / segments) * radius;
      if (up) flat(centre, a, b, n);
      else flat(centre, b, a, n);
    }
  }
  // A cone from a base of `radius` at `from` to its tip at `to`.
  void cone(const Frame& f, float radius, float from, float to, int segments) {
    const zuVector3 tip = f.axis * to;
    const float height = to - from;
    for (int i = 0; i < segments; ++i) {
      const zuVector3 r0 = ring(f, kTwoPi * i / segments), r1 = ring(f, kTwoPi * (i + 1) / segments);
      // The side runs from r * radius at the base to axis * height at the tip, and r * height +
      // axis * radius is perpendicular to it. With radius 0.05 and height 0.2 the dot product is
      // -0.05 * 0.2 + 0.2 * 0.05 = 0. This needs `to` above `from`, or the normals turn inwards.
      const zuVector3 n0 = zuNormalized(r0 * height + f.axis * radius), n1 = zuNormalized(r1 * height + f.axis * radius);
      // The tip has no normal of its own, so each segment uses the average of its two base normals
      // there.
      triangle(f.axis * from + r0 * radius, n0, f.axis * from + r1 * radius, n1, tip, zuNormalized(n0 + n1));
    }
  }
  // An axis-aligned box from `lo` to `hi`.
  void box(zuVector3 lo, zuVector3 hi) {
    static constexpr zuVector3 kNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static constexpr zuVector3 kAcross[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    // Each component of lo must not exceed that of hi: one negative half extent mirrors the box
    // and turns its faces inside out.
    const zuVector3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    for (int face = 0; face < 6; ++face) {
      const zuVector3 n = kNormals[face], u = kAcross[face];
      // v = n x u makes u x v = n, so kCorners runs counter-clockwise seen from outside on each
      // face. For +X, u = (0, 0, -1) gives v = (0, 1, 0), and u x v is (1, 0, 0) again.
      const zuVector3 v = {n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
      for (const auto& c : kCorners) {
        const zuVector3 unit = n + u * c[0] + v * c[1];
        vertex({centre.x + unit.x * half.x, centre.y + unit.y * half.y, centre.z + unit.z * half.z}, n);
      }
    }
  }
  // A square from the origin spanned by the two vectors, both faces.
  void square(zuVector3 u, zuVector3 v, zuVector3 n) {
    // u x v must point along n. The back pair repeats the corners in the opposite order with the
    // normal turned, so one side survives back-face culling from either direction.
    const zuVector3 o{0, 0, 0};
    flat(o, u, u + v, n);
    flat(o, u + v, v, n);
    const zuVector3 back = n * -1.0f;
    flat(o, u + v, u, back);
    flat(o, v, u + v, back);
  }

  std::vector<zuToolUIVertex> out;

private:
  uint32_t colour_, id_;
};

void centreCube(Builder& b) {
  b.set(zuTOOLUI_WHITE, zuTOOLUI_ALL);
  b.box({-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f});
}

}  // namespace

// Returns an unindexed triangle list, three vertices to a triangle; an unknown kind gives an empty
// one. The move arrows take 192 vertices for a shaft, 96 for a cone and 96 for its base, so 384
// per axis, and with the 36 of the cube 1188 in all.
std::vector<zuToolUIVertex> zuToolUIPrimitive::buildMesh(uint32_t kind) {
  Builder b(zuTOOLUI_WHITE, zuTOOLUI_ALL);
  switch (kind) {
  case kMoveArrows:
    for (int a = 0; a < 3; ++a) {
      b.set(kAxisColours[a], kAxisIds[a]);
      b.tube(kFrames[a], 0.01f, 0.0f, 0.8f, 32);
      b.cone(kFrames[a], 0.05f, 0.8f, 1.0f, 32);
      // Closes the cone's base, which is wider than the shaft (0.05 against 0.01) and would
      // otherwise be open from behind.
      b.disc(kFrames[a], 0.05f, 0.8f, false, 32);
    }
    // Goes last because the depth test passes every pixel: later triangles cover earlier ones, so
    // the cube hides the open shaft ends at the origin.
    centreCube(b);
    break;
  case kPlaneYZ:
    b.set(zuTOOLUI_RED, zuTOOLUI_YZ);
    b.square({0, 0.25f, 0}, {0, 0, 0.25f}, {1, 0, 0});
    break;
  case kPlaneXZ:
    b.set(zuTOOLUI_GREEN, zuTOOLUI_XZ);
    b.square({0, 0, 0.25f}, {0.25f, 0, 0}, {0, 1, 0});
    break;
  case kPlaneXY:
    b.set(zuTOOLUI_BLUE, zuTOOLUI_XY);
    b.square({0.25f, 0, 0}, {0, 0.25f, 0}, {0, 0, 1});
    break;
  case kRotationRings:
    for (int a = 0; a < 3; ++a) {
      b.set(kAxisColours[a], kAxisIds[a]);
      // A band 0.08 wide at radius 0.9 with no inner wall. Where the view falls on the inside of
      // the band, culling drops it, so the far half of a ring seen from the side does not show.
      b.tube(kFrames[a], 0.9f, -0.04f, 0.04f, 64);
    }
    break;
  case kFreeRing: {
    b.set(zuTOOLUI_WHITE, zuTOOLUI_ALL);
    const Frame& z = kFrames[2];
    for (int i = 0; i < 64; ++i) {
      const zuVector3 r0 = b.ring(z, kTwoPi * i / 64), r1 = b.ring(z, kTwoPi * (i + 1) / 64);
      // A flat ring from radius 0.94 to 1 that faces +Z alone. Seen from -Z it is culled, so the
      // matrix pushed with it has to turn its Z axis towards the viewer.
      b.flat(r0 * 0.94f, r1, r1 * 0.94f, z.axis);
      b.flat(r0 * 0.94f, r0, r1, z.axis);
    }
    break;
  }
  case kScaleHandles:
    for (int a = 0; a < 3; ++a) {
      const Frame& f = kFrames[a];
      b.set(kAxisColours[a], kAxisIds[a]);
      b.tube(f, 0.01f, 0.0f, 0.9f, 32);
      b.disc(f, 0.01f, 0.0f, false, 32);
      const zuVector3 lo = f.axis * 0.9f - f.across0 * 0.05f - f.across1 * 0.05f;
      const zuVector3 hi = f.axis * 1.0f + f.across0 * 0.05f + f.across1 * 0.05f;
      // box() needs sorted corners. For X they are (0.9, -0.05, -0.05) and (1, 0.05, 0.05), sorted
      // already; a frame with a negative vector would not be.
      b.box({std::fmin(lo.x, hi.x), std::fmin(lo.y, hi.y), std::fmin(lo.z, hi.z)},
            {std::fmax(lo.x, hi.x), std::fmax(lo.y, hi.y), std::fmax(lo.z, hi.z)});
    }
    centreCube(b);
    break;
  default: break;
  }
  // `out` is a member, so without the move the whole mesh would be copied on return.
  return std::move(b.out);
}

zuToolUIPrimitive::~zuToolUIPrimitive() { terminate(); }

// Can be called again, since it releases the earlier objects first. A false return leaves in place
// whatever was made up to that point, until terminate() or the next call; draw() skips batches
// that got no pipeline.
bool zuToolUIPrimitive::initialize(zuDevice* device, zuBuffer* frameConstants, zuRenderPass* renderPass) {
  terminate();
  if (!device) return false;
  for (uint32_t kind = 0; kind < kKindCount; ++kind) {
    const std::vector<zuToolUIVertex> mesh = buildMesh(kind);
    // Points into `mesh`, which therefore has to outlive the createVertexBuffer call.
    const zuBufferInitData init{mesh.data()};
    meshes_[kind] = zuGrab<zuBuffer>(
        device->createVertexBuffer(sizeof(zuToolUIVertex), uint32_t(mesh.size()), zvkBufferMemory::IMMUTABLE, &init));
    meshVertices_[kind] = uint32_t(mesh.size());
  }
  if (auto code = findShaderBinary("res://shaders/toolui.vso"))
    vertexShader_.reset(device->createVertexShader(code->data(), uint32_t(code->size()), "ToolUI Nolight"));
  if (auto code = findShaderBinary("res://shaders/toolui.pso"))
    pixelShader_.reset(device->createPixelShader(code->data(), uint32_t(code->size()), false, "ToolUI Nolight"));
  // The offsets have to match zuToolUIVertex: two four-float vectors at 0 and 16, the packed
  // colour at 32 and the id at 36. A field added or moved there needs the same change here.
  const zuVertexElement elements[4] = {{"LOCATION", 0, zvkFormat::R32G32B32A32_FLOAT, 0, 0, 0, 0},
                                       {"LOCATION", 1, zvkFormat::R32G32B32A32_FLOAT, 0, 16, 0, 0},
                                       {"LOCATION", 2, zvkFormat::R8G8B8A8_UNORM, 0, 32, 0, 0},
                                       {"LOCATION", 3, zvkFormat::R32_UINT, 0, 36, 0, 0}};
  format_.reset(device->createVertexFormat(elements, 4));
  // Every pixel passes the depth test and writes its depth.
  zuDepthStencilDesc depth{};
  // The test stays on although it rejects nothing, because graphics APIs such as Vulkan and
  // Direct3D write no depth while it is off.
  depth.depthEnable = true;
  depth.depthWriteMask = 1;
  depth.depthFunc = uint32_t(zvkCompareOp::ALWAYS);
  depthStencil_.reset(device->createDepthStencilState(depth));
  // Colour over the target by its alpha, alphas added; the identifier target written as it comes.
  zuBlendDesc blend{};
  // Without this the second target would take the first one's alpha blending, and blended
  // identifiers would no longer name a part.
  blend.independentBlendEnable = true;
  blend.renderTarget[0] = {true, 4, 5, uint32_t(zvkBlendOp::ADD), 1, 1, uint32_t(zvkBlendOp::ADD), 0xF};
  blend.renderTarget[1] = {false, 1, 0, uint32_t(zvkBlendOp::ADD), 1, 0, uint32_t(zvkBlendOp::ADD), 0xF};
  blend_.reset(device->createBlendState(blend));
  zuRasterizerDesc raster{};
  raster.fillMode = 1;
  raster.cullMode = uint32_t(zvkCullMode::BACK);
  // Matches the winding Builder produces; the other setting would cull the outward faces.
  raster.frontCounterClockwise = true;
  raster.depthClipEnable = true;
  rasterizer_.reset(device->createRasterizerState(raster));
  // Also catches a shader binary that was not found: its pointer is still null from terminate().
  if (!vertexShader_ || !pixelShader_ || !format_ || !renderPass || !frameConstants) return false;

  // The pipeline description carries the constant buffer, so each batch has its own block and its
  // own pipeline. upload() fills the blocks of the whole queue before draw() runs; with one shared
  // block every mesh would be drawn with the last matrix.
  for (Batch& batch : batches_) {
    batch.block = device->createConstantBuffer(kBlockSize, nullptr, "zuToolUIPrimitive.zuDebugVS");
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPass);
    info.setDepthStencilState(depthStencil_.get(), 0);
    info.setBlendState(blend_.get());
    info.setRasterizerState(rasterizer_.get());
    info.setVertexConstantBuffer(0, frameConstants, false, 0);
    info.setVertexConstantBuffer(2, batch.block.get(), false, 0);
    info.setVertexShader(vertexShader_.get());
    info.setPixelShader(pixelShader_.get());
    info.setVertexFormat(format_.get(), sizeof(zuToolUIVertex));
    info.setPrimitiveTopology(kTriangleList);
    batch.pipeline.reset(device->createGraphicsPipeline(info));
    if (!batch.block || !batch.pipeline) return false;
  }
  batchCount_ = 0;
  return true;
}

// Releases the pipelines before the blocks, states and shaders they were built from. Calling it
// twice does no harm, as the second pass finds empty pointers.
void zuToolUIPrimitive::terminate() {
  for (Batch& batch : batches_) {
    batch.pipeline.reset();
    batch.block = nullptr;
  }
  for (auto& mesh : meshes_) mesh = nullptr;
  for (uint32_t& n : meshVertices_) n = 0;
  rasterizer_.reset();
  blend_.reset();
  depthStencil_.reset();
  format_.reset();
  pixelShader_.reset();
  vertexShader_.reset();
  batchCount_ = 0;
}

// Queues one mesh until the next draw(). The kind is checked here because draw() uses it as an
// index into meshes_ unchecked; a push beyond kMaxBatches is logged and dropped.
void zuToolUIPrimitive::push(uint32_t kind, const zu::sg::zuMatrix& matrix) {
  if (kind >= kKindCount) {
    zuLogError("<zuToolUIPrimitive> kind %u is no tool-UI mesh (0-6); not drawn", kind);
    return;
  }
  if (batchCount_ >= kMaxBatches) {
    zuLogError("Can not daraw tool ui primitive any more.");
    return;
  }
  batches_[batchCount_].kind = kind;
  batches_[batchCount_].matrix = matrix;
  ++batchCount_;
}

// Has to run after the pushes and before draw(), which empties the queue. A mesh pushed between
// the two would be drawn with whatever its block held before.
void zuToolUIPrimitive::upload(zuContext* context) {
  if (!context) return;
  for (uint32_t i = 0; i < batchCount_; ++i) {
    Batch& batch = batches_[i];
    if (!batch.block) continue;
    zuToolUIBlock block{};
    // Writes the matrix transposed: element (r, c) goes to c * 4 + r, so the translation in row 3
    // lands at indices 3, 7 and 11.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) block.worldMatrix[c * 4 + r] = batch.matrix.at(r, c);
    block.currentObjID = currentObjectId_;
    context->updateBuffer(batch.block.get(), 0, sizeof block, &block);
  }
}

// Empties the queue even when the context is null or a batch is skipped, so nothing carries over
// into the next frame. lastDraws_ counts the meshes really drawn, not those queued.
void zuToolUIPrimitive::draw(zuContext* context) {
  lastDraws_ = 0;
  for (uint32_t i = 0; context && i < batchCount_; ++i) {
    Batch& batch = batches_[i];
    zuBuffer* mesh = meshes_[batch.kind].get();
    if (!batch.pipeline || !mesh) continue;
    context->bindPipeline(batch.pipeline.get());
    context->bindVertexBuffer(0, mesh, 0);
    context->draw(meshVertices_[batch.kind], 0);
    ++lastDraws_;
  }
  batchCount_ = 0;
}

// `owner` comes back through void*, so it has to be registered as a zuToolUIPrimitive pointer.
// Stage 0 uploads and any other stage value draws and empties the queue, so stage 0 must come
// first and a second draw stage finds nothing.
void zuToolUIPrimitive::stageCallback(void* owner, const zuDebugStageContext& stage) {
  auto* self = static_cast<zuToolUIPrimitive*>(owner);
  if (!self || !stage.context) return;
  if (stage.stage == 0) self->upload(stage.context);
  else self->draw(stage.context);
}

}  // namespace zu::gfw
