// The GPU-expanded debug shapes and the small pass that hosts their drawers.
#include "zu/gfw/debugrenderer.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/shaderlibrary.h"

namespace zu::gfw {

namespace {

constexpr const char* kSourceName = "framework_gfw_debugrenderer";
// Strengths handed to the shaders: parts behind the scene get a twentieth of what visible parts
// get.
constexpr float kHiddenStrength = 0.05f, kVisibleStrength = 1.0f;
constexpr int32_t kPatchList3 = 12;   // the pipeline's topology code of patches of three control points

}  // namespace

// ---- pass -------------------------------------------------------------------------------------------

zuDebugRenderingPass::~zuDebugRenderingPass() {
  // The entries are plain pointers to their owners, so each owner has to remove its drawer before
  // the pass is destroyed.
  if (!drawers_.empty()) zuAssertionFailure("!activeList_", kSourceName, __LINE__);
}

// New drawers go to the front, so the latest one added is called first in both stages. Owners are
// not checked for duplicates: one added twice is called twice, and removeDrawer takes out both
// entries.
void zuDebugRenderingPass::addDrawer(void* owner, zuDebugDrawCallback callback) {
  drawers_.insert(drawers_.begin(), Entry{owner, callback});
}

void zuDebugRenderingPass::removeDrawer(void* owner) {
  drawers_.erase(std::remove_if(drawers_.begin(), drawers_.end(), [owner](const Entry& e) { return e.owner == owner; }),
                 drawers_.end());
}

// Calls every drawer twice: at stage 0 before the render pass begins, where buffers are filled,
// and at stage 7 inside it, where the draws are recorded.
void zuDebugRenderingPass::render(zuDevice* device) {
  if (!frameBuffer_) {
    zuLogError("<DEBUG_ASSERT> frameBuffer_");
    return;
  }
  zuContext* context = device ? device->getBackBufferContext() : nullptr;
  // With no context, or one that is not recording, no drawer is called, and shapes already added
  // to a zuDebugRenderer wait for a later frame.
  if (!context || !context->work(context->currentIndex()).recording) return;
  zuDebugStageContext stage{device, 0, context};
  // The list is being iterated, so a callback must not add or remove drawers.
  for (const Entry& e : drawers_) e.callback(e.owner, stage);
  context->beginRenderPass(frameBuffer_->renderPass(), 0, nullptr, false);
  if (zuRenderTargetGroup* group = frameBuffer_->renderTargetGroup()) {
    if (group->colorAttachment(0)) {
      // The group's viewport: a target larger than the picture (a reserve) is drawn over its corner.
      const uint32_t w = group->getViewportWidth(), h = group->getViewportHeight();
      context->setViewport({0, 0, w, h, 0.0f, 1.0f});
      const zvkRect2D scissor{0, 0, w, h};
      context->setScissors(1, &scissor);
    }
  }
  stage.stage = 7;
  for (const Entry& e : drawers_) e.callback(e.owner, stage);
  context->endRenderPass();
}

// ---- renderer ---------------------------------------------------------------------------------------

zuDebugRenderer::~zuDebugRenderer() { terminate(); }

// Builds the shaders, vertex formats, states and pipelines, releasing any earlier ones first, so
// it can be called again. Only what lines need decides the result: if the sphere or box pipelines
// cannot be made, that is logged, true is still returned, and draw() passes over those shapes.
// After a false return, the parts already made remain until terminate().
bool zuDebugRenderer::initialize(zuDevice* device, zuBuffer* frameConstants, zuRenderPass* renderPass) {
  terminate();
  device_ = device;
  // The reserved sizes matter to the GPU buffers too, since uploadList sizes them by the lists'
  // capacity.
  lines_.reserve(64);
  spheres_.reserve(64);
  boxes_.reserve(64);
  if (!device) return false;

  auto code = [](const char* path) { return findShaderBinary(path); };
  // A shader binary that is not found leaves its pointer null, which is tested before the
  // pipelines are made.
  zuMemoryBuffer::Handle vs = code("res://shaders/debug_line.vso"), gs = code("res://shaders/debug_line.gso"),
                         ps = code("res://shaders/debug_line.pso");
  if (vs) lineVS_.reset(device->createVertexShader(vs->data(), uint32_t(vs->size()), "Debug Line"));
  if (gs) lineGS_.reset(device->createGeometryShader(gs->data(), uint32_t(gs->size()), false, "Debug Line"));
  if (ps) linePS_.reset(device->createPixelShader(ps->data(), uint32_t(ps->size()), false, "Debug Line"));
  if (auto b = code("res://shaders/debug_icosphere.vso"))
    sphereVS_.reset(device->createVertexShader(b->data(), uint32_t(b->size()), "Debug Icosphere Line"));
  if (auto b = code("res://shaders/debug_icosphere.hso"))
    sphereHS_.reset(device->createHullShader(b->data(), uint32_t(b->size()), false, "Debug Icosphere Line"));
  if (auto b = code("res://shaders/debug_icosphere.dso"))
    sphereDS_.reset(device->createDomainShader(b->data(), uint32_t(b->size()), false, "Debug Icosphere Line"));
  if (auto b = code("res://shaders/debug_icosphere_line.gso"))
    sphereGS_.reset(device->createGeometryShader(b->data(), uint32_t(b->size()), false, "Debug Icosphere Line"));
  if (auto b = code("res://shaders/debug_box.vso"))
    boxVS_.reset(device->createVertexShader(b->data(), uint32_t(b->size()), "Debug Box"));
  if (auto b = code("res://shaders/debug_box.hso"))
    boxHS_.reset(device->createHullShader(b->data(), uint32_t(b->size()), false, "Debug Box"));
  if (auto b = code("res://shaders/debug_box.dso"))
    boxDS_.reset(device->createDomainShader(b->data(), uint32_t(b->size()), false, "Debug Box"));
  if (auto b = code("res://shaders/debug_box.pso"))
    boxPS_.reset(device->createPixelShader(b->data(), uint32_t(b->size()), false, "Debug Box"));

  // Offsets into zuDebugLineRecord: four rows of 16 bytes, the colour at 64 and the kind at 68.
  // They must change together with the record.
  const zuVertexElement elements[6] = {{"LOCATION", 0, zvkFormat::R32G32B32A32_FLOAT, 0, 0, 0, 0},
                                       {"LOCATION", 1, zvkFormat::R32G32B32A32_FLOAT, 0, 16, 0, 0},
                                       {"LOCATION", 2, zvkFormat::R32G32B32A32_FLOAT, 0, 32, 0, 0},
                                       {"LOCATION", 3, zvkFormat::R32G32B32A32_FLOAT, 0, 48, 0, 0},
                                       {"LOCATION", 4, zvkFormat::R8G8B8A8_UNORM, 0, 64, 0, 0},
                                       {"LOCATION", 5, zvkFormat::R32_UINT, 0, 68, 0, 0}};
  lineFormat_.reset(device->createVertexFormat(elements, 6));
  // Spheres: the same elements, stepped once per instance; boxes: the rows, the shape values and the
  // colour, per instance.
  zuVertexElement perInstance[6];
  for (int i = 0; i < 6; ++i) {
    perInstance[i] = elements[i];
    perInstance[i].inputRate = 1;
    perInstance[i].instanceStepRate = 1;
  }
  // Made before the last two elements are overwritten below, as spheres keep the layout of the
  // lines.
  sphereFormat_.reset(device->createVertexFormat(perInstance, 6));
  // A box has three floats of shape values at 64, which moves its colour to 76; the four rows
  // before them are shared.
  perInstance[4] = {"LOCATION", 4, zvkFormat::R32G32B32_FLOAT, 0, 64, 1, 1};
  perInstance[5] = {"LOCATION", 5, zvkFormat::R8G8B8A8_UNORM, 0, 76, 1, 1};
  boxFormat_.reset(device->createVertexFormat(perInstance, 6));

  zuDepthStencilDesc depth{};
  // For the visible parts: nearer than the scene, and written to the depth buffer.
  depth.depthEnable = true;
  depth.depthWriteMask = 1;
  depth.depthFunc = uint32_t(zvkCompareOp::LESS);
  visible_.reset(device->createDepthStencilState(depth));
  // For the hidden parts: farther than the scene. Writing is off, as it would replace the scene's
  // depth by a greater one and upset the visible pass that follows.
  depth.depthWriteMask = 0;
  depth.depthFunc = uint32_t(zvkCompareOp::GREATER);
  hidden_.reset(device->createDepthStencilState(depth));
  // Colour: source alpha over the target; alpha: the target's, less the source's share. The second
  // attachment is left alone.
  zuBlendDesc blend{};
  blend.independentBlendEnable = true;
  blend.renderTarget[0] = {true, 4, 5, uint32_t(zvkBlendOp::ADD), 0, 5, uint32_t(zvkBlendOp::ADD), 0xF};
  blend.renderTarget[1] = {false, 1, 0, uint32_t(zvkBlendOp::ADD), 1, 0, uint32_t(zvkBlendOp::ADD), 0};
  blend_.reset(device->createBlendState(blend));
  zuRasterizerDesc raster{};
  raster.fillMode = 1;
  // Both sides of a face are drawn, so a box still shows when the eye is inside it.
  raster.cullMode = uint32_t(zvkCullMode::NONE);
  raster.frontCounterClockwise = true;
  raster.depthClipEnable = true;
  rasterizer_.reset(device->createRasterizerState(raster));

  // From here on the line shaders, the render pass and the frame's constants are taken as present.
  if (!lineVS_ || !lineGS_ || !linePS_ || !renderPass || !frameConstants) return false;
  for (int i = 0; i < 2; ++i) {
    const float strength[4] = {i == 0 ? kHiddenStrength : kVisibleStrength, 0, 0, 0};
    const zuBufferInitData init{strength};
    strength_[i] = device->createConstantBuffer(sizeof(strength), &init, "zuDebugRenderer.debugRenderParam");
    if (!strength_[i]) return false;
    // Every pipeline of pass i: its depth test, the blending, the rasterizer and its strength.
    auto common = [&](zuPipelineCreateInfo& info) {
      info.setRenderPass(renderPass);
      info.setDepthStencilState(i == 0 ? hidden_.get() : visible_.get(), 0);
      info.setBlendState(blend_.get());
      info.setRasterizerState(rasterizer_.get());
      // Each pass has a strength buffer of its own, so draw() only switches pipelines and binds no
      // constants.
      info.setVertexConstantBuffer(2, strength_[i].get(), false, 0);
    };
    zuPipelineCreateInfo info;
    common(info);
    info.setGeometryConstantBuffer(0, frameConstants);
    info.setVertexShader(lineVS_.get());
    info.setGeometryShader(lineGS_.get());
    info.setPixelShader(linePS_.get());
    info.setVertexFormat(lineFormat_.get(), sizeof(zuDebugLineRecord));
    info.setPrimitiveTopology(1);
    linePipeline_[i].reset(device->createGraphicsPipeline(info));
    if (!linePipeline_[i]) return false;

    // Spheres and boxes are patches of three control points; their placement is applied after the
    // tessellation, so the frame's values sit at the domain stage (and the pixel stage for boxes).
    if (sphereVS_ && sphereHS_ && sphereDS_ && sphereGS_) {
      zuPipelineCreateInfo sphere;
      common(sphere);
      sphere.setDomainConstantBuffer(0, frameConstants, false, 0);
      sphere.setVertexShader(sphereVS_.get());
      sphere.setHullShader(sphereHS_.get());
      sphere.setDomainShader(sphereDS_.get());
      sphere.setGeometryShader(sphereGS_.get());
      // The lines' pixel shader is shared here, which is why the condition above does not list it:
      // it was tested before the loop.
      sphere.setPixelShader(linePS_.get());
      sphere.setVertexFormat(sphereFormat_.get(), sizeof(zuDebugSphereInstance));
      sphere.setPrimitiveTopology(kPatchList3);
      spherePipeline_[i].reset(device->createGraphicsPipeline(sphere));
    }
    if (boxVS_ && boxHS_ && boxDS_ && boxPS_) {
      zuPipelineCreateInfo box;
      common(box);
      box.setDomainConstantBuffer(0, frameConstants, false, 0);
      box.setPixelConstantBuffer(0, frameConstants, false, 0);
      box.setVertexShader(boxVS_.get());
      box.setHullShader(boxHS_.get());
      box.setDomainShader(boxDS_.get());
      box.setPixelShader(boxPS_.get());
      box.setVertexFormat(boxFormat_.get(), sizeof(zuDebugBoxInstance));
      box.setPrimitiveTopology(kPatchList3);
      boxPipeline_[i].reset(device->createGraphicsPipeline(box));
    }
    if (!spherePipeline_[i]) zuLogError("<zuDebugRenderer> the sphere pipeline could not be made");
    if (!boxPipeline_[i]) zuLogError("<zuDebugRenderer> the box pipeline could not be made");
  }
  return true;
}

void zuDebugRenderer::terminate() {
  // The pipelines go first, before the shaders, formats and states they were made from. Each step
  // also works on empty members, so calling this twice or before initialize() does nothing more.
  for (auto& p : linePipeline_) p.reset();
  for (auto& p : spherePipeline_) p.reset();
  for (auto& p : boxPipeline_) p.reset();
  sphereFormat_.reset();
  boxFormat_.reset();
  sphereVS_.reset();
  sphereHS_.reset();
  sphereDS_.reset();
  sphereGS_.reset();
  boxVS_.reset();
  boxHS_.reset();
  boxDS_.reset();
  boxPS_.reset();
  for (auto& b : strength_) b = nullptr;
  rasterizer_.reset();
  blend_.reset();
  hidden_.reset();
  visible_.reset();
  lineFormat_.reset();
  lineVS_.reset();
  lineGS_.reset();
  linePS_.reset();
  lineBuffer_ = sphereBuffer_ = boxBuffer_ = nullptr;
  // Zeroed together with the buffers, as uploadList takes a capacity to describe the buffer beside
  // it.
  lineCapacity_ = sphereCapacity_ = boxCapacity_ = 0;
  lines_.clear();
  spheres_.clear();
  boxes_.clear();
  device_ = nullptr;
}

// Queues one record with the two ends in its first two rows; the rest stays zero. The kind tells
// the shaders how to read the rows: 3 for a segment, 0 for a wire box, 4 for a line on the screen.
void zuDebugRenderer::addLineSegment(const float a[4], const float b[4], uint32_t colour) {
  zuDebugLineRecord r{};
  std::memcpy(r.a, a, sizeof(r.a));
  std::memcpy(r.b, b, sizeof(r.b));
  r.colour = colour;
  r.kind = 3;
  lines_.push_back(r);
}

void zuDebugRenderer::addLineSegments(const float (*pairs)[2][4], uint32_t count, uint32_t colour) {
  for (uint32_t i = 0; i < count; ++i) addLineSegment(pairs[i][0], pairs[i][1], colour);
}

void zuDebugRenderer::addWireBox(const float transform[16], uint32_t colour) {
  zuDebugLineRecord r{};
  // The matrix runs on from a over the fields that follow it, filling the 64 bytes that the vertex
  // format reads as four rows. The colour comes right after them and is set separately.
  std::memcpy(r.a, transform, sizeof(float) * 16);
  r.colour = colour;
  r.kind = 0;
  lines_.push_back(r);
}

void zuDebugRenderer::addScreenRectangle(float x0, float y0, float x1, float y1, uint32_t colour) {
  // Top, left, bottom and right edges when y grows downwards; each becomes a record of its own.
  const float edges[4][4] = {{x0, y0, x1, y0}, {x0, y0, x0, y1}, {x0, y1, x1, y1}, {x1, y0, x1, y1}};
  for (const auto& e : edges) {
    zuDebugLineRecord r{};
    r.a[0] = e[0];
    r.a[1] = e[1];
    // The third float stays zero and the fourth is 1, so both ends are complete points.
    r.a[3] = 1.0f;
    r.b[0] = e[2];
    r.b[1] = e[3];
    r.b[3] = 1.0f;
    r.colour = colour;
    r.kind = 4;
    lines_.push_back(r);
  }
}

void zuDebugRenderer::addSphere(const float transform[16], uint32_t colour) {
  zuDebugSphereInstance s{};
  std::memcpy(s.rows, transform, sizeof(s.rows));
  s.colour = colour;
  s.kind = 1;
  spheres_.push_back(s);
}

// Tessellation 1 and roundness 0 leave the cube's faces flat. addRoundBox uses 7 and 1, as a face
// must be divided before it can be rounded.
void zuDebugRenderer::addBox(const float transform[16], uint32_t colour) { addBoxInstance(transform, colour, 1.0f, 0.0f); }

void zuDebugRenderer::addRoundBox(const float transform[16], uint32_t colour) {
  addBoxInstance(transform, colour, 7.0f, 1.0f);
}

void zuDebugRenderer::addBoxInstance(const float transform[16], uint32_t colour, float tessellation, float roundness) {
  zuDebugBoxInstance b{};
  std::memcpy(b.rows, transform, sizeof(b.rows));
  b.shape[0] = tessellation;
  b.shape[1] = roundness;
  b.colour = colour;
  boxes_.push_back(b);
}

namespace {

// Writes a list into its buffer, replacing the buffer by one of the list's capacity when it is too
// small.
template <class T>
void uploadList(zuDevice* device, const std::vector<T>& list, zuGrab<zuBuffer>& buffer, uint32_t& capacity) {
  // An empty list keeps its old buffer for later frames.
  if (list.empty() || !device) return;
  if (!buffer || capacity < list.size()) {
    // Sized by the list's capacity and not its length, so the buffer is not replaced whenever one
    // shape is added. Ten records in a list reserved for 64 give a buffer of 64, which lasts until
    // the 65th arrives.
    capacity = uint32_t(list.capacity());
    buffer = zuGrab<zuBuffer>(
        device->createVertexBuffer(sizeof(T), capacity, zvkBufferMemory::HOST_WRITABLE, nullptr));
    if (!buffer) capacity = 0;
  }
  // Only the records in use are copied, not the spare room behind them.
  if (buffer) device->updateBuffer(buffer.get(), 0, uint32_t(list.size() * sizeof(T)), list.data());
}

}  // namespace

// Copies the frame's lists into their buffers. No shape may be added between this and draw(),
// which takes its counts from the lists: it would then read records that were never uploaded.
void zuDebugRenderer::upload(zuDevice* device, zuContext* context) {
  if (context) {
    for (int i = 0; i < 2; ++i) {
      const float strength[4] = {i == 0 ? kHiddenStrength : kVisibleStrength, 0, 0, 0};
      if (strength_[i]) context->updateBuffer(strength_[i].get(), 0, sizeof(strength), strength);
    }
  }
  uploadList(device, lines_, lineBuffer_, lineCapacity_);
  uploadList(device, spheres_, sphereBuffer_, sphereCapacity_);
  uploadList(device, boxes_, boxBuffer_, boxCapacity_);
}

// Hidden parts first, then the visible ones: boxes, lines, spheres in each.
void zuDebugRenderer::draw(zuContext* context) {
  lastDraws_ = 0;
  // Pass 0 uses the pipelines for hidden parts and pass 1 those for visible ones. A shape whose
  // buffer or pipeline is missing is passed over, so lastDraws_ ends between 0 and 6.
  for (int i = 0; context && i < 2; ++i) {
    if (!boxes_.empty() && boxBuffer_ && boxPipeline_[i]) {
      context->bindPipeline(boxPipeline_[i].get());
      context->bindVertexBuffer(0, boxBuffer_.get(), 0);
      // 36 vertices are the cube's 12 triangles, each a patch of three control points; the
      // instances supply the placements.
      context->drawInstanced(36, uint32_t(boxes_.size()), 0, 0);
      ++lastDraws_;
    }
    if (!lines_.empty() && lineBuffer_ && linePipeline_[i]) {
      context->bindPipeline(linePipeline_[i].get());
      context->bindVertexBuffer(0, lineBuffer_.get(), 0);
      // One vertex per record: the geometry shader makes the lines out of it.
      context->draw(uint32_t(lines_.size()), 0);
      ++lastDraws_;
    }
    if (!spheres_.empty() && sphereBuffer_ && spherePipeline_[i]) {
      context->bindPipeline(spherePipeline_[i].get());
      context->bindVertexBuffer(0, sphereBuffer_.get(), 0);
      // 60 vertices are the 20 faces of an icosahedron, which the tessellation refines.
      context->drawInstanced(60, uint32_t(spheres_.size()), 0, 0);
      ++lastDraws_;
    }
  }
  // Emptied even when nothing could be drawn, so shapes last for one frame and have to be added
  // again. Clearing keeps the lists' capacity, and with it the size of the buffers.
  lines_.clear();
  spheres_.clear();
  boxes_.clear();
}

// Registered with the pass through addDrawer, and the owner given there must be a zuDebugRenderer.
// Stage 0 uploads and any other stage draws; without a context the lists are left as they are.
void zuDebugRenderer::stageCallback(void* owner, const zuDebugStageContext& stage) {
  auto* self = static_cast<zuDebugRenderer*>(owner);
  if (!stage.context) return;
  if (stage.stage == 0)
    self->upload(stage.device, stage.context);
  else
    self->draw(stage.context);
}

}  // namespace zu::gfw
