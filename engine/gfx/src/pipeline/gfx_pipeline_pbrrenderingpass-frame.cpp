// The deferred pass's frame: the fixed order of its steps from the gathered queues to the image in the
// temporary main buffer. Every step opens a profiler scope and a debug marker of the same text on the
// frame context (the device's back-buffer context); which steps run depends on the switches, the view
// kind, the queues' contents and the ez rendering mode.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/gfw/passsetup.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/envmap.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/gbufferpass.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/shadowresolver.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/viewkind.h"

namespace {

// The profiler scope and the debug marker of one step.
struct FrameStepScope {
  FrameStepScope(zuContext* context, const char* name) : scope(context, name), marker(context, name) {}
  // Member order sets the nesting: the profiler scope opens first and closes last, with the marker
  // inside it. An instance must be a named local, or the step would close at once.
  zuGpuProfileScope scope;
  zuDebugMarkerScope marker;
};

constexpr uint32_t kDirectUploadLimit = 65536;
constexpr uint32_t kElementStep = 1024;
// The buffers' element sizes and usage bits: A indirect arguments, B draw records, C and D raw words.
constexpr uint32_t kElementSizes[4] = {4, 32, 4, 4};
// The entries of this table, the sizes and the names share one index with frameData_, so a change
// to one needs the same change in the others.
constexpr uint32_t kUsages[4] = {zvkBufferUsage::INDIRECT_BIT, zvkBufferUsage::STRUCTURED_BIT, zvkBufferUsage::RAW_BIT,
                                 zvkBufferUsage::RAW_BIT};
const char* const kFrameDataNames[4] = {"zuPBRRenderingPass.indirectArgs", "zuPBRRenderingPass.drawParameter",
                                        "zuPBRRenderingPass.objectIds", "zuPBRRenderingPass.idColors"};
// Record 0 of buffer B: two zero words, -1, then 1.0, 0, 0, 0, 1.0.
constexpr float kOne = 1.0f;

// The kinds a capture-set frame (view kind 25) renders and hands over, in order.
constexpr int32_t kCaptureSetKinds[10] = {1, 2, 18, 20, 9, 12, 6, 17, 8, 30};

bool anyOf(int32_t kind, std::initializer_list<int32_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

int64_t wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Both are process-wide, not per pass: a second rendering pass finds the table already drawn.
std::atomic<uint32_t> brdfDraws{0};
std::atomic<bool> brdfDrawn{false};

zuTexture* frameFirstColourOf(zuRenderBuffer* buffer) { return buffer ? buffer->attachment(0) : nullptr; }
zuFramebuffer* frameFramebufferOf(zuRenderBuffer* buffer) { return buffer ? buffer->framebuffer() : nullptr; }

// Opens a render pass that the caller must close with endRenderPass. The target must not be null,
// and the viewport stays at the target's size afterwards, which is why render sets it back to the
// frame size.
void beginTarget(zuContext* context, zuRenderStateSet* states, zuRenderBuffer* target) {
  zuSetViewportAndScissor(states, context, 0, 0, target->getViewportWidth(), target->getViewportHeight(), 0.0f, 1.0f);
  context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
}

}  // namespace

uint32_t zuPBRRenderingPass::brdfTableDraws() { return brdfDraws.load(); }

uint32_t zuPBRRenderingPass::frameDataCapacity(uint32_t bytesNeeded, uint32_t elementSize) {
  // Rounds up twice, to whole elements and then to steps of 1024 elements, with at least one step.
  // 40000 bytes of 32-byte records are 1250 elements and give 2048; 0 bytes give 1024. The 64-bit
  // sums keep a need close to the 32-bit limit from wrapping.
  const uint64_t elements = (uint64_t(bytesNeeded) + elementSize - 1) / elementSize;
  const uint64_t steps = std::max<uint64_t>(1, (elements + kElementStep - 1) / kElementStep);
  return uint32_t(steps * kElementStep);
}

zuContext* zuPBRRenderingPass::takeMainContext_() {
  // Contexts are given out in order and render rewinds the index at the start of a frame. Once the
  // pool is used up the caller gets null and has to cope with it.
  if (currMainContextIndex_ >= std::size(mainContexts_)) {
    zuAssertionFailure("currMainContextIndex_ < zuARRAYSIZE(mainContext_)", __FILE__, __LINE__);
    return nullptr;
  }
  return mainContexts_[currMainContextIndex_++].get();
}

void zuPBRRenderingPass::refreshSharedBindings_(int32_t mode) {
  zuDrawContext drawContext;
  zuTexture* radiance = lightManager_ ? lightManager_->getRadianceCubemap() : nullptr;
  zuTexture* irradiance = lightManager_ ? lightManager_->getIrradianceCubemap() : nullptr;
  // Must be worked out before the cube maps below are overwritten, since it compares the new ones
  // with those last announced. Mode 2 goes on only when one of them changed; other modes always go
  // on.
  const bool proceed =
      mode != 2 || radiance != sharedResources_.radianceCubeMap || irradiance != sharedResources_.irradianceCubeMap;
  sharedResources_.rebindReason = uint32_t(mode);
  sharedResources_.radianceCubeMap = radiance;
  sharedResources_.irradianceCubeMap = irradiance;
  sharedResources_.lightManager = lightManager_.get();
  // The shared table is up to date even on this early return; only the round through the
  // registrations and the forward boxes is saved.
  if (!proceed) return;
  drawContext.device = device_;
  drawContext.sharedResources = &sharedResources_;
  drawContext.drawMode = zuPHASE_SETUP;
  drawRegistrations(&drawContext);
  rebindBoxes_(drawContext);
}

// ---- Per-frame data buffers ------------------------------------------------------------------------------

void zuPBRRenderingPass::growFrameData_(zuDrawContext& drawContext) {
  // The needs are the offsets reached while gathering, so this has to run after gatherDrawItems_.
  // C and D need one element more than the last index because element 0 is reserved: index 0 takes
  // 4 bytes, index 9 takes 40.
  const uint32_t needs[4] = {drawContext.indirectArgsOffset, drawContext.drawRecordsOffset,
                             uint32_t(drawContext.drawIndirectIndex + 1) * 4,
                             uint32_t(drawContext.drawIndirectIndex + 1) * 4};
  for (int32_t i = 0; i < 4; ++i) {
    FrameData& data = frameData_[i];
    const uint32_t elementSize = kElementSizes[i];
    // Buffers grow but do not shrink. B with 1024 records holds 32768 bytes; a need of 32800 is
    // 1025 records, so it is remade with 2048.
    if (data.buffer && uint64_t(data.elements) * elementSize >= needs[i]) continue;
    const uint32_t elements = frameDataCapacity(needs[i], elementSize);
    data.buffer = device_->createBuffer({zvkBUFFER_DESC_CODE, elementSize, elements, kUsages[i], zvkBufferMemory::GPU},
                                        nullptr, kFrameDataNames[i]);
    data.elements = elements;
    // The CPU copy gets exactly the buffer's size, which uploadFrameData_ relies on. Element sizes
    // must therefore be multiples of 4.
    data.words.resize(size_t(elements) * (elementSize / 4), 0);
  }
  // Record 0 of B, element 0 of C and D.
  uint32_t* record = frameData_[1].words.data();
  // Written again each frame, not just after growth, so the reserved record holds its defaults
  // whatever happened to the words before. memcpy puts the float's bits into the integer words
  // without a type-punned pointer.
  record[0] = 0, record[1] = 0, record[2] = uint32_t(-1);
  std::memcpy(&record[3], &kOne, 4);
  std::memset(&record[4], 0, 12);
  std::memcpy(&record[7], &kOne, 4);
  frameData_[2].words[0] = 0;
  frameData_[3].words[0] = 0;

  // The pointers are taken only now because creating a buffer or resizing the words above may have
  // replaced what an earlier pointer referred to.
  drawContext.indirectBuffer = frameData_[0].buffer.get();
  drawContext.indirectArgs = frameData_[0].words.data();
  drawContext.drawParameterBuffer = frameData_[1].buffer.get();
  drawContext.drawRecords = reinterpret_cast<uint8_t*>(frameData_[1].words.data());
  drawContext.bufferC = frameData_[2].buffer.get();
  drawContext.objectIds = frameData_[2].words.data();
  drawContext.idColors = frameData_[3].words.data();
}

void zuPBRRenderingPass::uploadFrameData_(zuContext* frame) {
  // A as well: the indirect draws of the G-buffer read their arguments from it.
  for (FrameData& data : frameData_) {
    if (!data.buffer) continue;
    // The whole capacity is sent, not only the part used this frame. 2048 records of 32 bytes are
    // exactly 65536 and still go through the frame context; 3072 records are 98304 and go through
    // the device.
    const uint32_t bytes = uint32_t(data.words.size() * 4);
    if (bytes <= kDirectUploadLimit) frame->updateBuffer(data.buffer.get(), 0, bytes, data.words.data());
    else device_->updateBuffer(data.buffer.get(), 0, bytes, data.words.data());
  }
}

// ---- What the full and the light-weight frame share ----------------------------------------------------

void zuPBRRenderingPass::beginFrameDrawContext_(zuDrawContext& drawContext, zuDevice* device, zuContext* frame) {
  // The holder is used without a check, so callers must have made sure that toolkitResources_
  // exists, as render does at its top. The queue pointers are left for the caller to fill.
  zuToolkitResourceHolder* holder = toolkitResources_.get();
  drawContext.device = device;
  drawContext.frameNumber = uint32_t(frameNumber_);
  drawContext.context = frame;
  drawContext.renderWidth = width_;
  drawContext.renderHeight = height_;
  drawContext.viewKind = uint32_t(viewKind_);
  drawContext.renderMode = renderMode_;
  // Gathered records start behind the reserved bytes, so that growFrameData_ can fill record 0
  // without overwriting one of them.
  drawContext.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
  drawContext.resourceHolder = holder;
  drawContext.sceneCommonResources = sceneCommonResources_;
  drawContext.renderStates = &renderStates_;
  sharedResources_.brdfLut = holder->getDefaultTexture(13);
  drawContext.sharedResources = &sharedResources_;
  drawContext.forcedLod = lodSelect_;
  drawContext.viewLodBias = lodOffset_;
  drawContext.shadowLodBias = shadowLodOffset_;
}

void zuPBRRenderingPass::setupFrameView_(zuDrawContext& drawContext, const zuPBRPathView& view) {
  // Has to come first: beginFrameDrawContext_ does not set the view and projection matrices that
  // are multiplied here for the culling view.
  setupGlobalShaderValues_(contextA_.get(), drawContext);
  frameCullingView_.set(zu::sg::zuMatrixMultiply(drawContext.viewMatrix, drawContext.projectionMatrix), view.eye,
                        view.aim, view.cullingMask);
  frameCullingView_.setEnabled(viewCulling_);
  // Points at a member, not a local, so the same view can be given to the environment map step
  // later in the frame.
  drawContext.cullingView = &frameCullingView_;
}

void zuPBRRenderingPass::gatherDrawItems_(zuDrawContext& drawContext) {
  drawContext.drawMode = zuPHASE_COLLECTING;
  uint32_t calls = 0;
  // Counts the active registrations themselves, whatever number of items each of them then puts
  // into the queues.
  for (zuDrawRegistration* r = activeList(); r; r = r->next) ++calls;
  drawRegistrations(&drawContext);
  frameStatistics_[8] += calls;
}

void zuPBRRenderingPass::drawPreparationQueue_(zuDrawContext& drawContext, zuContext* frame) {
  if (queue(12)->count() == 0) return;
  drawContext.drawMode = zuPHASE_UPDATE_BUFFER;
  queue(12)->draw(&drawContext, true);
  // Sends the constants written by the queue's items to the GPU before later steps record draws.
  // An empty queue leaves early and flushes nothing here.
  toolkitResources_->flushConstantBuffers(frame);
}

// ---- The frame ------------------------------------------------------------------------------------------

void zuPBRRenderingPass::render(zuDevice* device, zuJobGroup* jobs) {
  // Without a current path or toolkit resources the frame ends before anything is recorded, and
  // the pending history resets stay set for the next call.
  zuPBRRenderPath* path = currentPath_();
  if (!path || !toolkitResources_) return;
  zuToolkitResourceHolder* holder = toolkitResources_.get();
  zuContext* frame = device->getBackBufferContext();
  FrameStepScope frameScope(frame, "zuPBRRenderingPass::render()");

  // 3. The ez rendering mode, announced to the drawables when it changes.
  const bool ez = ezRenderingModeInForce_();
  // Done before gathering, so the drawables have already been told of the new mode when they fill
  // the queues.
  if (uint8_t(ez) != sharedResources_.ezMode) {
    sharedResources_.ezMode = uint8_t(ez);
    refreshSharedBindings_(1);
  }

  // 4-5.
  for (zuDoubleBuffer* buffer : doubleBuffers_)
    if (buffer) buffer->current_ = 0;
  // Makes the pool of main contexts available from its first entry again; without it
  // takeMainContext_ would run out after some frames.
  currMainContextIndex_ = 0;
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, width_, height_, 0.0f, 1.0f);

  // 6. The draw context.
  zuDrawContext drawContext;
  beginFrameDrawContext_(drawContext, device, frame);
  // Queue sets 0 up to the cascade count belong to the shadow cascades and set 4 to the main view;
  // entries 5 to 13 are single queues. The same numbers are used for sorting, drawing and emptying
  // further down.
  drawContext.mainQueueSet = queueSet(4);
  for (uint32_t c = 0; c < kCascadeCount; ++c) drawContext.shadowQueueSets[c] = queueSet(int32_t(c));
  drawContext.shadowQueueSetCount = kCascadeCount;
  drawContext.skyQueue = queue(5);
  drawContext.transparentQueue = queue(6);
  drawContext.transparentLateQueue = queue(7);
  drawContext.forwardQueue = queue(8);
  drawContext.customPickQueue1 = queue(9);
  drawContext.customPickQueue2 = queue(10);
  drawContext.colorOnlyQueue = queue(11);
  drawContext.indirectQueue = queue(12);
  drawContext.decalClearQueue = queue(13);

  // 7. Global values, then the frame's culling view from the current view.
  setupFrameView_(drawContext, path->views_[currentView_]);

  // 8. Rim lights.
  addRimLights_(drawContext.inverseViewMatrix);

  // 9. The shadow cascades.
  const bool frozen = shadowSwitchA_ && shadowSwitchB_;
  zuConstantBufferShadow shadowBlock;
  // shadowBlock_ carries the block from one frame to the next. The set-up works on a typed copy
  // that starts with the previous values, and the result is written back, while renderShadowMaps_
  // below takes the local copy.
  std::memcpy(&shadowBlock, shadowBlock_, sizeof shadowBlock);
  setupShadowCascades_(drawContext, &shadowBlock, frozen);
  std::memcpy(shadowBlock_, &shadowBlock, sizeof shadowBlock);

  // 10. Gathering.
  gatherDrawItems_(drawContext);

  // 11. Sorting.
  queueSet(4)->sortAll();
  // Queues 12 and 13 are left out of the sorting.
  for (int32_t entry = 5; entry <= 11; ++entry) queue(entry)->sort();
  for (int32_t c = 0; c < kCascadeCount; ++c) queueSet(c)->sortAll();

  // 12. Per-frame data.
  growFrameData_(drawContext);

  // 13. The preparation queue.
  drawContext.mainQueueSet = nullptr;
  drawContext.skyQueue = nullptr;
  drawContext.indirectQueue = nullptr;
  for (auto& set : drawContext.shadowQueueSets) set = nullptr;
  drawContext.shadowQueueSetCount = 0;
  drawContext.early = 0;
  drawPreparationQueue_(drawContext, frame);

  // 14-15.
  setupPostEffectValues_(drawContext, device, frameShadowBlock_(frozen));
  // Comes after the preparation queue and the post-effect values, so whatever these put into the
  // CPU words is still sent. Words changed later would not reach the GPU this frame.
  uploadFrameData_(frame);
  // Fetched after growFrameData_, which may have replaced the buffer.
  zuBuffer* drawParameter = frameData_[1].buffer.get();

  // 16. The BRDF table, once per process, on a main context, waited for.
  if (!brdfDrawn.exchange(true)) {
    // The exchange lets exactly one caller in, even if several passes render at the same time.
    // brdfDraws counts separately and goes up only when the draw reports success.
    if (zuContext* once = takeMainContext_()) {
      once->beginCommand(nullptr, 0);
      const bool drawn = holder->drawBrdfTable(device, once, &renderStates_, holder->getDefaultTexture(13));
      once->endCommand();
      once->submit();
      // The separate submit and the wait make the table complete before the rest of this frame
      // goes on to use it.
      zvkQueueWaitIdle(device->getZvkInstance());
      if (drawn) brdfDraws += 1;
    }
  }

  // 17. The early queue.
  drawContext.firstItemArray = nullptr;
  drawContext.secondItemArray = nullptr;
  // Tells the items of queue 13 apart from those of the preparation queue, which was drawn with 0.
  drawContext.early = 1;
  drawContext.drawMode = zuPHASE_CLEAR_DECALTEXTURE;
  queue(13)->draw(&drawContext, true);

  // 18. One-shot decal lights.
  if (lightManager_) lightManager_->renderOneShotDecalLights(drawContext, sceneCommonResources_, everyFrameConstants_.get());

  // 19. Shadow maps (frozen, off, in the ez rendering mode or view kind 24 the four shadow queue sets
  // are only emptied).
  renderShadowMaps_(device, frame, drawContext, frozen, shadowBlock);
  // The shadow step received the draw context by reference; the steps below must record on the
  // frame context.
  drawContext.context = frame;

  // 20. The G-buffer.
  {
    // The step carries one secondary context per job, so that jobs do not have to share one for
    // recording. Its counts are added to the frame totals, which keep growing until
    // resetStatistics.
    zuGBufferStep step;
    step.drawContext = &drawContext;
    step.queues = queueSet(4);
    step.target = holder->renderTarget(0);
    step.frameContext = frame;
    for (uint32_t j = 0; j < kGBufferJobCount; ++j) step.jobContexts[j] = secondaryContexts8_[j].get();
    step.jobs = jobs;
    zuGBufferStatistics statistics;
    zuRenderToGBuffer(step, &statistics);
    frameStatistics_[0] += uint32_t(statistics.items);
    frameStatistics_[1] += uint32_t(statistics.secondary);
  }

  // 21. The viewport back at the render size; decal lights over the G-buffer.
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, width_, height_, 0.0f, 1.0f);
  if (lightManager_) lightManager_->renderDecalLights(this, holder, drawContext);

  // 22.
  if (path->copiedDepth_) {
    // Taken before the sky, colour-only and forward steps, so nothing they might write to the
    // depth is in the copy. drawEffects_ gets this copy for both effect groups.
    FrameStepScope scope(frame, "copyNonLinearDepthBuffer");
    frame->copyTexture(path->copiedDepth_.get(), holder->getDefaultTexture(0));
  }

  // 23. Sky.
  bool skyDrawn = false;
  if (skyEnabled_ && !anyOf(viewKind_, {3, 4, 13, 14}) && queue(5)->count() != 0) {
    FrameStepScope scope(frame, "Render Sky");
    zuRenderBuffer* target = holder->renderTarget(34);
    beginTarget(frame, &renderStates_, target);
    drawContext.drawMode = zuPHASE_RENDER_TO_SKY;
    queue(5)->draw(&drawContext, true);
    frame->endRenderPass();
    skyDrawn = true;
  }

  // 24. Colour-only objects over the forward target, cleared first when no sky was drawn.
  {
    FrameStepScope scope(frame, "Render ColorOnly");
    zuRenderBuffer* target = holder->renderTarget(35);
    // Does not depend on queue 11: without a sky the target is set to opaque black even when there
    // is no colour-only object to draw.
    if (!skyDrawn && target && target->renderTargetGroup()) {
      const zvkClearValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
      frame->clearRenderTarget(target->renderTargetGroup(), 0, black, {0, 1, 0, 1});
    }
    if (queue(11)->count() != 0 && target) {
      beginTarget(frame, &renderStates_, target);
      drawContext.drawMode = zuPHASE_RENDER_TO_GBUFFER;
      queue(11)->draw(&drawContext, true);
      frame->endRenderPass();
    }
  }

  // 25. Forward objects into the G-buffer.
  if (queue(8)->count() != 0) {
    FrameStepScope scope(frame, "forward for gbuffer");
    zuRenderBuffer* target = holder->renderTarget(1);
    beginTarget(frame, &renderStates_, target);
    // Zeroed so that the two totals below take in the forward draws alone and not what earlier
    // steps counted in the same context.
    drawContext.drawCount = 0;
    drawContext.totalIndices = 0;
    drawContext.drawMode = zuPHASE_RENDER_TO_FORWARD;
    queue(8)->draw(&drawContext, false);
    frameStatistics_[4] += drawContext.drawCount;
    frameStatistics_[5] += uint32_t(drawContext.totalIndices);
    frame->endRenderPass();
  }

  // 26. The environment's image-based inputs.
  {
    FrameStepScope scope(frame, "renderToEnvMap()");
    // The cast gives null for a missing task as well as for one of another type, and the step is
    // then left out. The same pattern guards most tasks of this frame.
    if (auto* envMap = dynamic_cast<zuEnvMap*>(getTask(kEnvMapTask))) {
      envMap->setCullingView(&frameCullingView_);
      envMap->setDrawParameter(drawParameter);
      envMap->render(device, frame, nullptr);
    }
  }

  // 27. Light buffers.
  if (lightManager_) {
    // These are the kinds for which renderEXLights also returns early; the two lists have to be
    // changed together.
    if (anyOf(viewKind_, {10, 11, 15, 16})) lightManager_->uploadNoLights(frame);
    else lightManager_->uploadLights(frame);
  }

  // 28-29.
  renderDeferredWithoutEnv(frame, drawContext);
  renderEXLights(frame);

  // 30.
  zuTexture* current = renderLighting_(drawContext);

  // 31. Alpha objects, effects and lens effects of the final image.
  vfxSceneColor_ = nullptr;
  if (viewKind_ == 0) {
    zuDoubleBuffer* db0 = doubleBuffers_[0];
    // A lambda because the index is read at each call: the double buffer may have been flipped
    // between two steps, and a target chosen once up front could then be the wrong one.
    auto alphaTarget = [&] { return alphaBuffer(db0 ? int32_t(db0->current_) : 0); };
    if (queue(9)->count() != 0) {
      FrameStepScope scope(frame, "forwardAlphaObjects()[pre Alpha]");
      current = renderAlphaQueue_(current, false, false, drawContext, queue(9), alphaTarget());
    }
    // The composited alpha objects (refraction among them, and the custom materials) sample the scene
    // colour behind them from "Refraction Temp": each queue copies the image it is drawn over there
    // first. Without the copy they would read a target nothing in the final image writes.
    if (queue(6)->count() != 0) {
      FrameStepScope scope(frame, "compositeAlphaObjects_()[pre dof]");
      current = renderAlphaQueue_(current, true, false, drawContext, queue(6), alphaTarget());
    }
    updateEffectFromView();
    if (zu::fx::spfx::hasVisibleEffects(0) && db0) {
      FrameStepScope scope(frame, "vfx[pre dof]");
      // The effects sample the scene while drawing over it, so the current image is first copied
      // into the other buffer. With index 0 the copy goes to buffer 1, and the second flip returns
      // to 0 before alphaTarget picks the target.
      db0->current_ ^= 1;
      zuRenderBuffer* copy = db0->buffers_[db0->current_].get();
      if (auto* copyTask = dynamic_cast<zuCopyTask*>(getTask(kCopyTask))) {
        copyTask->setSrc(current);
        copyTask->setMode(0);
        copyTask->setBeginPass(true);
        copyTask->render(device, frame, frameFramebufferOf(copy));
      }
      vfxSceneColor_ = frameFirstColourOf(copy);
      db0->current_ ^= 1;
      zuRenderBuffer* target = alphaTarget();
      drawEffects_(0, target, vfxSceneColor_, path->copiedDepth_.get());
      current = frameFirstColourOf(target);
    }
    // Splits the block in two: queues 9 and 6 and effect group 0 are already in the image that the
    // lens effects work on, while queues 7 and 10 and group 1 are drawn over their result.
    current = renderLensEffects_(drawContext, current);
    if (queue(7)->count() != 0) {
      FrameStepScope scope(frame, "compositeAlphaObjects_()[post dof]");
      current = renderAlphaQueue_(current, true, false, drawContext, queue(7), alphaTarget());
    }
    if (queue(10)->count() != 0) {
      FrameStepScope scope(frame, "forwardAlphaObjects()[post Alpha]");
      current = renderAlphaQueue_(current, false, false, drawContext, queue(10), alphaTarget());
    }
    if (zu::fx::spfx::hasVisibleEffects(1)) {
      FrameStepScope scope(frame, "vfx[post dof]");
      zuRenderBuffer* target = alphaTarget();
      drawEffects_(1, target, vfxSceneColor_, path->copiedDepth_.get());
      current = frameFirstColourOf(target);
    }
  }

  // 32-35.
  current = finishImage_(drawContext, current);
  // A null image falls back to render target 3, which holds the result of the deferred lighting,
  // so the output step has something to show.
  if (!current) current = frameFirstColourOf(holder->renderTarget(3));
  // The output has to be drawn before the capture, the histogram and the colour pick, because they
  // take what the final-result task presented.
  renderOutput_(frame, current);
  renderCapture_(frame);

  // 36-38.
  renderHistogram(frame);
  colorPick(frame);
  objIDPick(frame);

  // 39.
  emptyQueues_();
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, width_, height_, 0.0f, 1.0f);
  // The resets are requests for a single frame and are dropped once all steps have had the chance
  // to see them.
  historyReset_ = 0;
  ssrHistoryReset_ = 0;
}

void zuPBRRenderingPass::renderDeferredWithoutEnv(zuContext* frame, zuDrawContext&) {
  zuToolkitResourceHolder* holder = toolkitResources_.get();
  zuBuffer* drawParameter = frameData_[1].buffer.get();
  // The depth-aware blur of a one-channel target in place (the ambient occlusion's, the shadow's).
  const auto blur = [&](zuRenderBuffer* target, float width, float limit) {
    auto* task = dynamic_cast<zuSSAOBlur*>(getTask(kSSAOBlurTask));
    if (!task) return;
    // One blur task serves both the ambient occlusion and the shadow, so each call sets source,
    // width and limit anew; otherwise the shadow would be blurred with the values of the
    // occlusion.
    task->setSource(frameFirstColourOf(target));
    task->setBlurWidth(width);
    task->setBlurLimit(limit);
    task->setDrawParameter(drawParameter);
    task->render(device_, frame, frameFramebufferOf(target));
  };
  {
    FrameStepScope scope(frame, "SSAO");
    if (auto* ssao = dynamic_cast<zuSSAO*>(getTask(kSSAOTask))) {
      // The task is rendered even with the switch off and is told so through setEnabled; only the
      // blur after it is left out.
      ssao->setEnabled(switchOn(zu::gfw::zuPassSwitch::SSAO));
      ssao->render(device_, frame, nullptr);
    }
    if (switchOn(zu::gfw::zuPassSwitch::SSAO)) blur(holder->renderTarget(6), ssaoSettings_[6], ssaoSettings_[7]);
  }
  const bool shadows = shadowsEnabled_ != 0;
  // The moment filters (3-5) read the moment maps' levels; a filter type outside 0-5 is shadows off.
  if (shadows && shadowFilterType_ > 2 && shadowFilterType_ <= 5) {
    FrameStepScope scope(frame, "Make Shadow Variance Moment and Soft Shadow");
    if (zuToolkitTask* moments = getTask(kShadowVarianceMomentTask)) {
      // A single shadow map has one layer to process, otherwise there is one for each of the four
      // cascades.
      if (auto* builder = dynamic_cast<zuShadowVarianceMoment*>(moments)) builder->setLayerCount(singleShadowMap_ ? 1 : 4);
      moments->render(device_, frame, nullptr);
    }
  }
  {
    FrameStepScope scope(frame, "Resolve Shadow");
    if (zuToolkitTask* resolve = getTask(kShadowResolverTask)) {
      if (auto* resolver = dynamic_cast<zuShadowResolver*>(resolve)) {
        // Resolving also runs with shadows off, with the task disabled instead of skipped. The
        // settings are made only for the known resolver type, but a task of another type is still
        // rendered.
        resolver->setEnabled(shadows);
        resolver->setShadowType(shadowFilterType_);
        resolver->setViewKind(viewKind_);
        resolver->setPcfPower(softShadowMipBase_);
      }
      resolve->render(device_, frame, nullptr);
    }
  }
  if (shadowBlurEnabled_ && shadows) {
    FrameStepScope scope(frame, "Shadow Blur");
    blur(holder->renderTarget(7), shadowBlurWidth_, shadowBlurLimit_);
  }
  {
    FrameStepScope scope(frame, "renderDeferredWithoutEnv()");
    if (auto* resolver = dynamic_cast<zuPBRDeferredResolver*>(getTask(kDeferredResolverTask))) {
      // renderEXLights uses the same task in its other mode, so the mode has to be set before each
      // render and not once.
      resolver->setMode(zuPBRDeferredResolver::MODE_BASIC_LIGHTS);
      resolver->setDebugView(viewKind_);
      resolver->setDrawParameter(drawParameter);
      resolver->render(device_, frame, frameFramebufferOf(holder->renderTarget(3)));
    }
  }
}

void zuPBRRenderingPass::renderEXLights(zuContext* frame) {
  // Opened before the early return, so the step appears in the profiler and the markers even when
  // it does nothing. The histogram and both picks do the same.
  FrameStepScope scope(frame, "renderEXLights()");
  if (anyOf(viewKind_, {10, 11, 15, 16})) return;
  if (auto* resolver = dynamic_cast<zuPBRDeferredResolver*>(getTask(kDeferredResolverTask))) {
    resolver->setMode(zuPBRDeferredResolver::MODE_EX_LIGHTS);
    resolver->setDebugView(viewKind_);
    resolver->setDrawParameter(frameData_[1].buffer.get());
    resolver->render(device_, frame, frameFramebufferOf(toolkitResources_->renderTarget(3)));
  }
}

void zuPBRRenderingPass::renderOutput_(zuContext* frame, zuTexture* finalColor) {
  zuPBRRenderPath* path = currentPath_();
  auto* finalResult = dynamic_cast<zuFinalResult*>(getTask(kFinalResultTask));
  if (!finalResult) return;
  zuTexture* ssr = blackTexture_.get();
  // The lowest bit of the index selects one of the two results, for example entry 1 for index 3.
  // Without a result the black texture stays in place, so the task always gets an input here; the
  // velocity below is handled alike.
  if (path && path->ssrResults_[path->ssrResultIndex_ & 1])
    if (zuTexture* result = frameFirstColourOf(path->ssrResults_[path->ssrResultIndex_ & 1].get())) ssr = result;
  finalResult->setSsrResult(ssr);
  // The focus view shows the current depth-of-field settings, whether or not the effect runs.
  if (viewKind_ == zuVIEW_DOFFIELD)
    if (auto* dof = static_cast<zuDof*>(getTask(kDofTask))) dof->uploadConstants(frame);
  FrameStepScope scope(frame, "output");
  finalResult->setDrawParameter(frameData_[1].buffer.get());
  finalResult->setOutputKind(viewKind_);
  finalResult->setSrc(finalColor);
  finalResult->setCaptureActive(bufferCaptureEnabled_ != 0);
  finalResult->setDrawIds(frameData_[2].buffer.get());
  finalResult->setDrawColors(frameData_[3].buffer.get());
  zuTexture* velocity = path && path->velocityMap_ ? frameFirstColourOf(path->velocityMap_.get()) : nullptr;
  finalResult->setVelocity(velocity ? velocity : blackTexture_.get());
  finalResult->render(device_, frame, tmpMainFramebuffer_.get());
}

void zuPBRRenderingPass::renderCapture_(zuContext* frame) {
  auto* finalResult = dynamic_cast<zuFinalResult*>(getTask(kFinalResultTask));
  if (!finalResult) return;
  if (viewKind_ == 25) {
    // Each kind is drawn and captured before the next one, because the next render replaces what
    // was presented. Source, velocity and the other inputs are still those set by renderOutput_,
    // so this must follow it.
    for (int32_t kind : kCaptureSetKinds) {
      finalResult->setOutputKind(kind);
      finalResult->render(device_, frame, tmpMainFramebuffer_.get());
      captureBuffer_(kind, device_, frame, finalResult->presented(), false);
    }
    // The images of a set share one number: the counter moves on once after all ten, not once per
    // image.
    captureCounter_ += 1;
    return;
  }
  captureBuffer_(viewKind_, device_, frame, finalResult->presented(), true);
}

void zuPBRRenderingPass::renderHistogram(zuContext* frame) {
  FrameStepScope scope(frame, "renderHistogram()");
  if (!histogramShown_) return;
  zuToolkitTask* histogram = task(kHistogramTask);
  if (!histogram) {
    const int64_t now = histogramClock_ ? histogramClock_() : wallClockSeconds();
    // INT64_MIN means not logged yet and is tested first, so the subtraction cannot overflow with
    // it. After a message at second 100, second 130 is still silent and 131 logs again.
    if (histogramLogged_ == INT64_MIN || now - histogramLogged_ > 30) {
      zuLogError("ヒストグラム表示がサポートされていません");
      histogramLogged_ = now;
    }
    return;
  }
  auto* finalResult = dynamic_cast<zuFinalResult*>(task(kFinalResultTask));
  histogram = getTask(kHistogramTask);
  histogram->setSrc(finalResult ? finalResult->presented() : nullptr);
  // Drawn onto the finished output in the temporary main framebuffer, so it has to come after
  // renderOutput_.
  histogram->render(device_, frame, tmpMainFramebuffer_.get());
}

void zuPBRRenderingPass::colorPick(zuContext* frame) {
  FrameStepScope scope(frame, "colorPick()");
  if (!colorPicking_) return;
  auto* finalResult = dynamic_cast<zuFinalResult*>(task(kFinalResultTask));
  auto* picker = dynamic_cast<zuColorPicker*>(getTask(kColorPickerTask));
  if (!picker) return;
  // colorPick and objIDPick share one picker task; mode 0 reads the presented image and mode 1 the
  // object ids, so each sets its own mode before rendering.
  picker->finalResult_ = finalResult ? finalResult->presented() : nullptr;
  picker->mode = 0;
  picker->frame = frameNumber_;
  picker->render(device_, frame, nullptr);
}

void zuPBRRenderingPass::objIDPick(zuContext* frame) {
  FrameStepScope scope(frame, "objIDPick()");
  if (!objectIdPick_) return;
  auto* picker = dynamic_cast<zuColorPicker*>(getTask(kColorPickerTask));
  if (!picker) return;
  // Points straight into the CPU copy of buffer C, without copying it. The pointer holds until
  // growFrameData_ enlarges that storage, so it is set anew for each pick; the count is the full
  // capacity, not the number of ids used.
  picker->idData_ = frameData_[2].words.data();
  picker->idCount = uint32_t(frameData_[2].words.size());
  picker->idChannel_ = toolkitResources_->getDefaultTexture(17);
  picker->mode = 1;
  picker->frame = frameNumber_;
  picker->render(device_, frame, nullptr);
}

void zuPBRRenderingPass::emptyQueues_() {
  // Must run after the last step that draws from a queue. Items left behind would still be there
  // when the next frame gathers, and would be drawn again.
  queueSet(4)->clearCounts();
  for (int32_t entry : {5, 6, 7, 11}) queue(entry)->clearCount();
  for (int32_t c = 0; c < kCascadeCount; ++c) queueSet(c)->clearCounts();
  for (int32_t entry : {8, 10, 9, 13}) queue(entry)->clearCount();
}
