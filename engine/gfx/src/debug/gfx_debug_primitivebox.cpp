// The box primitive: the programs and the unit-box table shared per device, each box's pipelines
// against the pass's shared resource table, and its work in every phase of the pass.

#include "zu/gfx/primitivebox.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/boxvertices.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/simplerenderingpass.h"

namespace {

// Engine stage bits of the push-constant ranges.
constexpr uint32_t kVertexBit = 1, kHullBit = 4, kDomainBit = 8;
constexpr int32_t kPatchList3 = 12;
constexpr int32_t kTriangleList = 4;
constexpr uint32_t kPushSlot = 2;
// Pixel slots of the forward and sky programs.
constexpr uint32_t kEnvironmentSlot = 8, kIrradianceSlot = 9, kBrdfSlot = 80, kColorBlockSlot = 5;

// One per device, with a user count. The pointers in objects borrow from owned and table, so they
// all end together when the share is deleted.
struct DeviceShare {
  zuDevice* device = nullptr;
  uint32_t count = 0;
  zuPrimitive::Shared objects;
  zuDeviceObjectOwner<zuShader> owned[9];
  zuGrab<zuConstantBuffer> table;
};

std::mutex& shareMutex() {
  static std::mutex m;
  return m;
}
// Holds the shares by plain pointer; initialize allocates them and the last terminate deletes
// them. Hold shareMutex() while using this list or shareOf().
std::vector<DeviceShare*>& shares() {
  static std::vector<DeviceShare*> list;
  return list;
}
DeviceShare* shareOf(zuDevice* device) {
  for (DeviceShare* s : shares())
    if (s->device == device) return s;
  return nullptr;
}

zuRenderPass* renderPassOf(const zuFramebuffer* framebuffer) { return framebuffer ? framebuffer->renderPass() : nullptr; }

// Returns null and leaves the slot as it was when the binary is not found. Otherwise the slot
// keeps the shader and the caller gets a plain pointer that ends with the slot.
zuShader* load(zuDevice* device, zuDeviceObjectOwner<zuShader>& slot, const char* path, zuStage stage,
               const char* name) {
  zuMemoryBuffer::Handle code = findShaderBinary(path);
  if (!code) return nullptr;
  const void* data = code->data();
  const uint32_t size = uint32_t(code->size());
  switch (stage) {
  case zuSTAGE_VERTEX: slot.reset(device->createVertexShader(data, size, name)); break;
  case zuSTAGE_HULL: slot.reset(device->createHullShader(data, size, false, name)); break;
  case zuSTAGE_DOMAIN: slot.reset(device->createDomainShader(data, size, false, name)); break;
  default: slot.reset(device->createPixelShader(data, size, false, name)); break;
  }
  return slot.get();
}


}  // namespace

// ---- Shared objects ---------------------------------------------------------------------------------

bool zuPrimitive::initialize(zuDevice* device) {
  if (!device) return false;
  std::lock_guard<std::mutex> lock(shareMutex());
  // A further user of the device only raises the count, so each successful call needs its own
  // terminate.
  if (DeviceShare* s = shareOf(device)) {
    ++s->count;
    return true;
  }
  auto* s = new DeviceShare;
  s->device = device;
  s->count = 1;
  Shared& o = s->objects;
  o.geometry = device->caps().caps[2] != 0;
  o.tessellation = device->caps().caps[3] != 0;
  // A shader that fails to load leaves a null entry and does not fail the call; buildPipelines_
  // tests the entries before it makes a pipeline from them.
  o.boxVS = load(device, s->owned[0], "res://shaders/box.vso", zuSTAGE_VERTEX, "Box");
  o.skyVS = load(device, s->owned[1], "res://shaders/box_sky.vso", zuSTAGE_VERTEX, "Box Sky");
  if (o.tessellation) {
    o.boxHS = load(device, s->owned[2], "res://shaders/box.hso", zuSTAGE_HULL, "Box");
    o.boxDS = load(device, s->owned[3], "res://shaders/box.dso", zuSTAGE_DOMAIN, "Box");
  }
  o.boxPS = load(device, s->owned[4], "res://shaders/box.pso", zuSTAGE_PIXEL, "Box");
  o.forwardPS = load(device, s->owned[5], "res://shaders/box_forward.pso", zuSTAGE_PIXEL, "Box Forward");
  o.skyPS = load(device, s->owned[6], "res://shaders/box_sky.pso", zuSTAGE_PIXEL, "Box Sky");
  o.singleShadowPS =
      load(device, s->owned[7], "res://shaders/box_singleshadow.pso", zuSTAGE_PIXEL, "Box Single Shadow");
  if (o.geometry && o.tessellation)
    o.singleShadowDS =
        load(device, s->owned[8], "res://shaders/box_singleshadow.dso", zuSTAGE_DOMAIN, "Box Single Shadow");
  s->table = zuCreateBoxVertexTable(device);
  o.vertexTable = s->table.get();
  shares().push_back(s);
  return true;
}

void zuPrimitive::terminate(zuDevice* device) {
  std::lock_guard<std::mutex> lock(shareMutex());
  DeviceShare* s = shareOf(device);
  // With two users the first call takes the count from 2 to 1 and stops here; the second reaches 0
  // and deletes the share. An unknown device is ignored.
  if (!s || --s->count > 0) return;
  shares().erase(std::find(shares().begin(), shares().end(), s));
  delete s;
  zuLogDebug("zuPrimitive::terminate");
}

// The lock covers the lookup only. The result points into the share, so it must not be used after
// the device's last terminate.
const zuPrimitive::Shared* zuPrimitive::shared(zuDevice* device) {
  std::lock_guard<std::mutex> lock(shareMutex());
  DeviceShare* s = shareOf(device);
  return s ? &s->objects : nullptr;
}

// ---- The box ----------------------------------------------------------------------------------------

zuPrimitiveBox::zuPrimitiveBox() = default;

zuPrimitiveBox::~zuPrimitiveBox() {
  // The pass holds this box as a draw item's subject, so the box is taken off the pass before its
  // pipelines go.
  if (registeredWith_) remove(registeredWith_);
  terminate();
}

bool zuPrimitiveBox::initialize(zuDevice* device, const zuPBRSharedResources* context, uint32_t mode) {
  mode_ = mode;
  // zuPrimitive::initialize must have run for this device first. A true result does not promise
  // any pipeline: those that cannot be built yet are tried again in the setup phase.
  if (!device || !shared(device)) return false;
  device_ = device;
  colorBuffer_ = device->createConstantBuffer(sizeof(zuBoxPS), nullptr, "zuPrimitiveBox.zuBoxPS");
  buildPipelines_(context);
  return true;
}

void zuPrimitiveBox::terminate() {
  mainPipeline_.reset();
  skyPipeline_.reset();
  for (auto& p : shadowPipelines_) p.reset();
  colorBuffer_ = nullptr;
}

void zuPrimitiveBox::gather(zuSimpleRenderingPass* pass) {
  // A box is registered with one pass at a time; a second gather is ignored until remove has
  // cleared registeredWith_.
  if (!pass || registeredWith_) return;
  pass->addDrawItem(this, &zuPrimitiveBox::stageCallback);
  registeredWith_ = pass;
}

void zuPrimitiveBox::remove(zuSimpleRenderingPass* pass) {
  if (!pass || pass != registeredWith_) return;
  pass->removeDrawItem(this);
  registeredWith_ = nullptr;
}

void zuPrimitiveBox::bindStageHolder(zuDrawContext* context) {
  const zuDrawItem item{&zuPrimitiveBox::stageCallback, this};
  stageCallback(context, &item);
}

// Called from initialize and again in each setup phase. The sky pipeline is rebuilt each time,
// whereas shadow and main pipelines that exist are kept, so forward and wireframe count as they
// stand when the main pipeline is built.
void zuPrimitiveBox::buildPipelines_(const zuPBRSharedResources* context) {
  const Shared* s = device_ ? shared(device_) : nullptr;
  if (!s || !context || !context->renderStates) return;
  const zuRenderStateSet* states = context->renderStates;
  zuDevice* device = device_;
  if (mode_ == kSky) {
    skyPipeline_.reset();
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPassOf(context->forwardFramebuffer));
    info.setBlendState(states->getBlendState(0, false));
    info.setDepthStencilState(states->getDepthStencilState(true, false, false), 0);
    info.setRasterizerState(states->getRasterizerState(1));
    info.setVertexShader(s->skyVS);
    info.setPixelShader(s->skyPS);
    info.setVertexConstantBuffer(0, context->everyFrameConstants, false, 0);
    info.setVertexConstantBuffer(1, s->vertexTable, false, 0);
    info.setVertexPushConstants(kPushSlot, 64, 0);
    info.setPixelTexture(kEnvironmentSlot, context->radianceCubeMap, 1);
    info.setPixelSampler(1, states->getSampler(1));
    info.setPrimitiveTopology(kTriangleList);
    skyPipeline_.reset(s->skyVS && s->skyPS && context->radianceCubeMap ? device->createGraphicsPipeline(info) : nullptr);
    if (!skyPipeline_) zuLogError("<DEBUG_ASSERT> skyPipeline_");
    return;
  }
  // The box is drawn as patches, so without both device features, or without its vertex or hull
  // shader, it gets no pipelines at all.
  if (mode_ != kBox || !s->geometry || !s->tessellation || !s->boxVS || !s->boxHS) return;
  // Bindings the shadow and main pipelines have in common. No vertex format is set, since the
  // corners come from the table at vertex slot 1. The push-constant ranges must cover the stages
  // and the size that pushParam_ sends.
  const auto common = [&](zuPipelineCreateInfo& info) {
    zuBuffer* global = context->everyFrameConstants;
    info.setVertexConstantBuffer(0, global, false, 0);
    info.setHullConstantBuffer(0, global, false, 0);
    info.setDomainConstantBuffer(0, global, false, 0);
    info.setPixelConstantBuffer(0, global, false, 0);
    info.setHullPushConstants(kPushSlot, sizeof(zuBoxParam), 0);
    info.setDomainPushConstants(kPushSlot, sizeof(zuBoxParam), 0);
    info.setVertexConstantBuffer(1, s->vertexTable, false, 0);
    info.setVertexShader(s->boxVS);
    info.setHullShader(s->boxHS);
    info.setPrimitiveTopology(kPatchList3);
  };
  for (uint32_t v = 0; v < kShadowViews; ++v) {
    if (shadowPipelines_[v] || !s->singleShadowDS || !s->singleShadowPS) continue;
    zuPipelineCreateInfo info;
    common(info);
    info.setRenderPass(renderPassOf(context->varianceShadowFramebuffer));
    info.setBlendState(states->getBlendState(5, false));
    info.setRasterizerState(states->getRasterizerState(7));
    info.setDepthStencilState(states->getDepthStencilState(true, true, false), 0);
    // The shadow pipelines differ only in this buffer, so picking a pipeline picks the view.
    zuConstantBuffer* cascade = context->singleShadowConstants[v];
    info.setVertexConstantBuffer(4, cascade, false, 0);
    info.setDomainConstantBuffer(4, cascade, false, 0);
    info.setPixelConstantBuffer(4, cascade, false, 0);
    info.setDomainShader(s->singleShadowDS);
    info.setPixelShader(s->singleShadowPS);
    shadowPipelines_[v].reset(device->createGraphicsPipeline(info));
  }
  if (mainPipeline_ || !s->boxDS) return;
  zuPipelineCreateInfo info;
  common(info);
  info.setDepthStencilState(states->getDepthStencilState(true, true, true), 0);
  info.setPixelConstantBuffer(kColorBlockSlot, colorBuffer_.get(), false, 0);
  info.setDomainShader(s->boxDS);
  if (!forward) {
    info.setRenderPass(renderPassOf(context->gBufferFramebuffer));
    info.setPixelShader(s->boxPS);
    info.setBlendState(states->getBlendState(0, false));
  } else {
    info.setRenderPass(renderPassOf(context->forwardFramebuffer));
    info.setPixelShader(s->forwardPS);
    info.setBlendState(states->getBlendState(1, false));
    info.setPixelTexture(kEnvironmentSlot, context->radianceCubeMap, 1);
    info.setPixelTexture(kIrradianceSlot, context->irradianceCubeMap, 1);
    info.setPixelTexture(kBrdfSlot, context->brdfLut, 3);
    info.setPixelSampler(1, states->getSampler(1));
    info.setPixelSampler(3, states->getSampler(5));
  }
  // The condition groups as (forward or not wireframe): state 4 is used only for a G-buffer box
  // with wireframe on, state 3 in the other cases.
  info.setRasterizerState(states->getRasterizerState(forward || !context->wireframe ? 3 : 4));
  if (!info.shaders[zuSTAGE_PIXEL]) return;
  // Returning here leaves mainPipeline_ null, so a later setup phase can build it once the
  // textures exist.
  if (forward && (!context->radianceCubeMap || !context->irradianceCubeMap || !context->brdfLut)) return;
  mainPipeline_.reset(device->createGraphicsPipeline(info));
}

void zuPrimitiveBox::stageCallback(zuDrawContext* context, const zuDrawItem* item) {
  auto* box = static_cast<zuPrimitiveBox*>(item ? item->subject : nullptr);
  if (box && context) box->stage(context);
}

// Fills both CPU blocks from the box's settings, then uploads the colour block. param_ has no
// buffer and is sent as push constants at draw time, so it is refreshed even with a null context.
void zuPrimitiveBox::updateConstants(zuContext* context) {
  // Roundness 0.25 gives 0.75, and 1 or more gives 0.
  param_.boxParam0[0] = 1.0f - std::min(roundness, 1.0f);
  param_.boxParam0[1] = tessellationFactor;
  param_.boxParam0[2] = param_.boxParam0[3] = 0.0f;
  for (float* row : {param_.boxParam1, param_.boxParam2, param_.boxParam3}) std::fill(row, row + 4, 0.0f);
  // Stored column by column: row 1 of column 3 goes to element 13.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) param_.boxTransform[c * 4 + r] = transform.at(r, c);
  std::memcpy(colorBlock_.boxColor, color, sizeof color);
  colorBlock_.boxPSParam[0] = roughness;
  colorBlock_.boxPSParam[1] = metallic;
  // Copies the index's bits unchanged into the float slot; an assignment would convert the number
  // and change the bits.
  std::memcpy(&colorBlock_.boxPSParam[2], &drawIndex_, 4);
  colorBlock_.boxPSParam[3] = 0.0f;
  if (context && colorBuffer_) context->updateBuffer(colorBuffer_.get(), 0, sizeof colorBlock_, &colorBlock_);
}

void zuPrimitiveBox::pushParam_(zuContext* context, zuPipeline* pipeline) {
  context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kHullBit | kDomainBit, 0,
                          sizeof(zuBoxParam), &param_});
}

void zuPrimitiveBox::gather_(zuDrawContext* context, const zuDrawItem* item) {
  const zuDrawItem self = item ? *item : zuDrawItem{&zuPrimitiveBox::stageCallback, this};
  const float* t = &transform.m[12];
  // Only the low five bits count, so layer 33 is treated as 1.
  const uint32_t boxLayer = layer & 31u;
  drawIndex_ = 0;
  if (mode_ == kSky) {
    if (context->skyQueue) context->skyQueue->push(self, 0.0f);
  } else {
    const bool culled = context->cullingView && context->cullingView->isCulled(t, cullRadius, false, boxLayer);
    // Sorted along the view (and the light) direction.
    float view[3], light[3];
    for (int k = 0; k < 3; ++k) {
      // If row 2 is (0, 0, 1) the direction is (0, 0, -1), and a box at (0, 0, -5) gets the key 5:
      // larger keys lie farther along the direction.
      view[k] = -context->inverseViewMatrix.at(2, k);
      light[k] = -context->inverseLightViewMatrix.at(2, k);
    }
    const uint32_t queueIndex = zuSelectRenderQueueIndex(false, true, false, false, false, false);
    if (forward) {
      if (context->forwardQueue && !culled) context->forwardQueue->push(self, zuDot3(t, view));
    } else {
      // Culling is not applied to the shadow queues, since a box outside the view can still cast a
      // shadow into it.
      for (uint32_t c = 0; c < context->shadowQueueSetCount && c < zuDrawContext::kMaxCascades; ++c)
        if (context->shadowQueueSets[c]) context->shadowQueueSets[c]->push(self, queueIndex, zuDot3(t, light));
      if (!culled && context->mainQueueSet) {
        context->mainQueueSet->push(self, queueIndex, zuDot3(t, view));
        int32_t index = -1;
        if (context->appendDraw(20, nullptr, &index)) {
          // Shifted by one so that 0 can mean no record: the draw at index 0 becomes 1. If
          // appendDraw fails, the box stays in the main queue with index 0.
          drawIndex_ = uint32_t(index + 1);
          if (context->indirectQueue) context->indirectQueue->push(self, 0.0f);
        }
      }
    }
  }
  // Comes last because the colour block carries drawIndex_, which is settled above.
  updateConstants(context->context);
}

// Fills this box's entries in the per-draw arrays at the index gather_ chose, so it has to follow
// the collecting phase.
void zuPrimitiveBox::writeRecord_(zuDrawContext* context) {
  if (drawIndex_ == 0) return;
  if (context->drawRecords) {
    // Records are 32 bytes apart, so index 3 starts at byte 96. The eight words written below fill
    // one record completely.
    uint32_t* record = reinterpret_cast<uint32_t*>(context->drawRecords + size_t(drawIndex_) * 32);
    static constexpr float kOne = 1.0f;
    record[0] = 0;
    record[1] = layer & 31u;
    record[2] = 0xFFFFFFFFu;
    std::memcpy(&record[3], &kOne, 4);
    std::memset(&record[4], 0, 12);
    std::memcpy(&record[7], &kOne, 4);
  }
  if (context->objectIds) context->objectIds[drawIndex_] = 0xFFFFFFFFu;
  if (context->idColors) context->idColors[drawIndex_] = 0;
}

void zuPrimitiveBox::stage(zuDrawContext* context) {
  const uint32_t phase = context->drawMode;
  // Setup comes before the visibility test, so a hidden box has its pipelines ready when it is
  // shown. A hidden box skips everything after that, collecting included, and so is not queued.
  if (phase == zuPHASE_SETUP) {
    buildPipelines_(context->sharedResources);
    return;
  }
  if (visibility <= 0.0f) return;
  zuContext* recording = context->context;
  const Shared* s = device_ ? shared(device_) : nullptr;
  const bool tessellation = s && s->tessellation;
  switch (phase) {
  case zuPHASE_COLLECTING: gather_(context, nullptr); return;
  case zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0:
  case zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_1:
  case zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_2:
  case zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_3: {
    // The distance from the first shadow phase is the view, so the four phase values must be
    // consecutive and kShadowViews at least 4.
    zuPipeline* pipeline = shadowPipelines_[phase - zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0].get();
    if (!pipeline || !recording) return;
    recording->bindPipeline(pipeline);
    if (tessellation) pushParam_(recording, pipeline);
    recording->draw(zuBOX_VERTEX_COUNT, 0);
    ++context->drawCount;
    return;
  }
  // A box that is not forward draws in both the G-buffer and the A-buffer phase, with the same
  // pipeline.
  case zuPHASE_RENDER_TO_GBUFFER:
  case zuPHASE_RENDER_TO_ABUFFER:
  case zuPHASE_RENDER_TO_FORWARD: {
    // The forward queue's boxes draw in the forward phase, the others in the G-buffer's.
    if ((phase == zuPHASE_RENDER_TO_FORWARD) != forward) return;
    zuPipeline* pipeline = mainPipeline_.get();
    if (!pipeline || !recording) return;
    recording->bindPipeline(pipeline);
    if (tessellation) pushParam_(recording, pipeline);
    recording->draw(zuBOX_VERTEX_COUNT, 0);
    ++context->drawCount;
    return;
  }
  case zuPHASE_RENDER_TO_SKY: {
    zuPipeline* pipeline = skyPipeline_.get();
    if (!pipeline || !recording) return;
    recording->bindPipeline(pipeline);
    // The 64 bytes are the sixteen floats of boxTransform, as last written by updateConstants, and
    // match the vertex range the sky pipeline declares.
    recording->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kVertexBit, 0, 64,
                              param_.boxTransform});
    recording->draw(zuBOX_VERTEX_COUNT, 0);
    ++context->drawCount;
    return;
  }
  case zuPHASE_UPDATE_BUFFER: writeRecord_(context); return;
  default: return;
  }
}
