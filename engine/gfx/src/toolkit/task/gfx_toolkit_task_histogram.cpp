/*
 * Runs two compute passes over histogramBuffer_, one to clear it and one to fill it from the
 * source texture, then draws four stacked panels down the right side of the destination with a
 * line plot on top. The one buffer links the stages: the compute passes write it through unordered
 * access and the line vertex shader reads it as a texture, so the order clear, count, draw must
 * hold. Call initialize and set a source before render. terminate drops the pipelines, the buffer
 * and the borrowed pointers, and initialize can then run again.
 */
#include "zu/gfx/histogram.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kPanelTextureSlot = 8;
constexpr int32_t kLineList = 2;
constexpr int32_t kAlphaBlend = 1;   // source alpha, inverse source alpha
constexpr int32_t kHistogramPointSampler = 3, kHistogramLinearSampler = 5;

}  // namespace

zuHistogram::~zuHistogram() { terminate(); }

// Rounds up so that a partly filled group still covers the edge: size 0 gives 0, kGroupSize gives
// 1 and kGroupSize + 1 gives 2. The cap keeps the result within 65535 groups per dimension.
uint32_t zuHistogram::groupsFor(uint32_t size) { return std::min((size + kGroupSize - 1) / kGroupSize, 65535u); }

bool zuHistogram::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // The buffer doubles as the "already initialised" flag, so a second call fails until terminate
  // has cleared it.
  if (!zuASSERT(!histogramBuffer_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  // Must exist before the pipelines below, because the line, clear and count pipelines each take
  // its pointer.
  histogramBuffer_ = device->createBuffer(
      {zvkBUFFER_DESC_CODE, 16, kBins, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU}, nullptr,
      "zuHistogram.histogramBuffer_");
  zuRenderPass* backBuffer = device->getBackBufferRenderPass();
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, backBuffer, states, holder->getPixelShader(kPanelPixelShader), holder);
    // Just a starting binding; render replaces this slot before each panel is drawn.
    info.setPixelTexture(kPanelTextureSlot, holder->getDefaultTexture(kDarkGrayTexture), 0);
    info.setBlendState(states->getBlendState(kAlphaBlend, false));
    backgroundPipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, backBuffer, states, holder->getPixelShader(kLinePixelShader), holder);
    info.setVertexConstantBuffer(2, holder->getConstantBuffer(3), false, 0);
    info.setVertexTexture(0, histogramBuffer_.get(), 0);
    // Topology and vertex shader are set after setupFullScreenPipeline so that they win over
    // whatever full-screen state it put in place.
    info.setPrimitiveTopology(kLineList);
    info.setVertexShader(holder->getVertexShader(kLineVertexShader));
    linePipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    info.setComputeShader(holder->getComputeShader(kClearShader));
    info.setComputeSampler(0, states->getSampler(kHistogramPointSampler));
    info.setComputeUnorderedAccess(0, histogramBuffer_.get());
    clearPipeline_.reset(device->createComputePipeline(info));
  }
  {
    zuPipelineCreateInfo info;
    info.setComputeSampler(0, states->getSampler(kHistogramPointSampler));
    info.setComputeSampler(1, states->getSampler(kHistogramLinearSampler));
    info.setComputeShader(holder->getComputeShader(kCountShader));
    info.setComputeConstantBuffer(0, holder->getConstantBuffer(0));
    // Stands in until render binds src_ to the same slot.
    info.setComputeTexture(0, holder->getDefaultTexture(kPlaceholderTexture), 0);
    info.setComputeUnorderedAccess(0, histogramBuffer_.get());
    countPipeline_.reset(device->createComputePipeline(info));
  }
  return true;
}

void zuHistogram::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(histogramBuffer_ && resHolder_ && stateSets_ && src_)) return;
  // Missing pipelines or a null destination skip the whole task quietly, whereas missing setup or
  // a missing source trips the assert above.
  if (!clearPipeline_ || !countPipeline_ || !backgroundPipeline_ || !linePipeline_ || !destination) return;
  zuRenderPass* renderPass = destination->renderPass();
  zuRenderTargetGroup* group = renderPass ? renderPass->renderTargetGroup() : nullptr;
  if (!group) return;
  const uint32_t w = group->getViewportWidth(), h = group->getViewportHeight();
  // For 1920x1080 this gives d = 270 and x0 = 1440, so the panels are 480 wide. The division comes
  // first, so a width of 1922 still gives x0 = 1440 and the panels take the remainder as 482.
  const uint32_t d = h / 4, x0 = w / 4 * 3;

  // Both dispatches are recorded before beginRenderPass, since Vulkan does not allow a dispatch
  // inside a render pass.
  context->bindPipeline(clearPipeline_.get());
  context->dispatch(1, 1, 1);

  countPipeline_->setComputeTexture(0, src_.get(), 0);
  countPipeline_->update(device);
  context->bindPipeline(countPipeline_.get());
  // The counts follow the destination's viewport, not the dimensions of src_, and are kept in
  // lastGroups_.
  lastGroups_[0] = groupsFor(w);
  lastGroups_[1] = groupsFor(h);
  context->dispatch(lastGroups_[0], lastGroups_[1], 1);

  context->beginRenderPass(renderPass, 0, nullptr, false);
  for (uint32_t panel = 0; panel < 4; ++panel) {
    zuSetViewportAndScissor(stateSets_, context, int32_t(x0), int32_t(panel * d), w - x0, d, 0.0f, 1.0f);
    const int32_t texture = panel % 2 == 0 ? kGrayTexture : kDarkGrayTexture;
    backgroundPipeline_->setPixelTexture(kPanelTextureSlot, resHolder_->getDefaultTexture(texture), 0);
    backgroundPipeline_->update(device);
    drawFullScreen(context, backgroundPipeline_.get());
  }
  // Widens the viewport again; otherwise the lines would be confined to the last panel's
  // rectangle.
  zuSetViewportAndScissor(stateSets_, context, 0, 0, w, h, 0.0f, 1.0f);
  context->bindPipeline(linePipeline_.get());
  // A line list uses two vertices per line, so w * 8 vertices make w * 4 lines: 7680 of them at a
  // width of 1920.
  context->draw(w * 8, 0);
  context->endRenderPass();
}

// Also runs from the destructor, possibly after an explicit call, so each step must tolerate
// members that are already empty.
void zuHistogram::terminate() {
  backgroundPipeline_.reset();   // to the releaser
  linePipeline_.reset();
  clearPipeline_.reset();
  countPipeline_.reset();
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  histogramBuffer_ = nullptr;
  setSrc(nullptr);
}
