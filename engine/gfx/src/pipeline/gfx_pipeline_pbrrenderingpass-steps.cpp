// The frame's lighting, lens and finishing steps, the alpha-queue routine and the effects draw.
//
// From the normal resolve on, the current colour is the colour texture of the post-effect ping-pong's
// (double buffer 0's) current buffer: a step that writes into the ping-pong flips it first and draws
// into the buffer that is then current, so alpha objects and effects drawn into the alpha buffer of
// the current index land over the current image.

#include "zu/gfx/pbrrenderingpass.h"

#include <algorithm>

#include "zu/fx/spfx.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// The toolkit targets these steps name.
enum : int32_t {
  kForwardWithGBuffer = 2,   // double buffer 0's first colour with the G-buffer's textures
  kLightSums = 3,            // "Diffuse", "Specular"
  kSpecular = 4,             // target 3's "Specular" alone
  kDeferredForSSR = 13,      // "Deferred Result For SSR", with mips
  kCompositeAlpha = 29,      // "Composite Alpha Target" with the scene depth
  kCompositeAlphaCopy = 30,  // its texture alone
  kRefractionCopy = 32,      // "Refraction Temp" alone
  kForward = 34,             // "Foward"
};
constexpr int32_t kLinearDepthTexture = 18;   // the G-buffer's RT4
// Levels 1 to 4 are built from level 0, so the target needs at least five levels.
constexpr uint32_t kMipsBuiltForSSR = 4;
// The frame totals of the alpha draws: items, then the second counter.
constexpr int kAlphaItems = 2, kAlphaIndices = 3;

// A step's GPU profiler scope and debug marker, with one text.
class StepScope {
public:
  // Both scopes end with the object, marker first, so the braces around a StepScope decide which
  // commands count as the step.
  StepScope(zuContext* context, const char* name) : profile_(context, name), marker_(context, name) {}

private:
  zuGpuProfileScope profile_;
  zuDebugMarkerScope marker_;
};

zuTexture* colourOf(zuRenderBuffer* target) { return target ? target->attachment(0) : nullptr; }
zuFramebuffer* stepFramebufferOf(zuRenderBuffer* target) { return target ? target->framebuffer() : nullptr; }

// The other buffer of the ping-pong becomes current; answers it.
zuRenderBuffer* flip(zuDoubleBuffer* buffers) {
  // current_ must be 0 or 1 for this to stay inside the pair. The buffer that was current keeps
  // its image and serves as the source of the step.
  buffers->current_ ^= 1u;
  return buffers->buffers_[buffers->current_].get();
}

// One step of the ping-pong under its scope: the task from `current` into the buffer that becomes
// current; answers that buffer's colour.
zuTexture* renderToNext(zuDevice* device, zuContext* context, zuDoubleBuffer* buffers, zuToolkitTask* task,
                        zuTexture* current, const char* name) {
  // current must not be the colour of the buffer that flip() is about to select, or the task would
  // read the texture it writes. Callers ensure this by passing on the texture returned by the
  // previous step.
  StepScope step(context, name);
  zuRenderBuffer* target = flip(buffers);
  task->setSrc(current);
  task->render(device, context, stepFramebufferOf(target));
  return colourOf(target);
}

// Clears to opaque black; a missing target, or one without a render target group, is passed over.
void clearTargetColour(zuContext* context, zuRenderBuffer* target) {
  if (!target || !target->renderTargetGroup()) return;
  zvkClearValue black{};
  black.color[3] = 1.0f;
  context->clearRenderTarget(target->renderTargetGroup(), 0, black, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
}

// What the effects draw hands the kit when the command buffer replays: the phase comes as the value;
// the scene's fog as the frame recorded it, for the effects' fog query.
struct EffectSources {
  zuTexture* colour;
  zuTexture* depth;
  bool fogOn;
  zuConstantBufferColorFog fog;
};

// Set just around the kit's render call, and per thread, so a replay on one thread does not answer
// fog queries made on another.
thread_local const EffectSources* replayingEffects_s = nullptr;

// Runs at replay, not while the frame is recorded. It deletes its sources at the end, so a
// recorded call may be replayed once and no more.
void drawEffectPhase(uint32_t phase, void* user) {
  auto* sources = static_cast<EffectSources*>(user);
  zu::fx::spfx::setColorSource(sources->colour);
  zu::fx::spfx::setDepthSource(sources->depth);
  replayingEffects_s = sources;
  zu::fx::spfx::render(int32_t(phase));
  replayingEffects_s = nullptr;
  delete sources;
}

}  // namespace

// Returns false, with out untouched, when no effects are being replayed on this thread. With fog
// off it still returns true but sets only out[3], to zero; the colour components keep what the
// caller put there.
bool zuPBRRenderingPass::replayingEffectsFog_(float distance, float out[4]) {
  const EffectSources* sources = replayingEffects_s;
  if (!sources) return false;
  if (sources->fogOn) {
    zuFog::fogColorOf(sources->fog, distance, out);
  } else {
    out[3] = 0.0f;
  }
  return true;
}

// The mode gives way to any capture and to every debug view. While it is in force, reflections,
// depth of field and the shadow cascades are all left out.
bool zuPBRRenderingPass::ezRenderingModeInForce_() const {
  return ezRenderingMode_ && !bufferCaptureEnabled_ && !cubeCaptureRunning_ && viewKind_ == 0;
}

// ---- Lighting ------------------------------------------------------------------------------------------

zuTexture* zuPBRRenderingPass::renderLighting_(zuDrawContext& drawContext) {
  return renderLighting_(drawContext, isSSRAvailable_());
}

// Runs the resolve for reflections, the reflections, the normal resolve, forward objects,
// denoising and then the modifiers of the lit image. Each step takes its source from `current` and
// leaves its result there, so the order of the calls is the order in which the effects build on
// each other.
zuTexture* zuPBRRenderingPass::renderLighting_(zuDrawContext& drawContext, bool ssrAvailable) {
  zuContext* frame = device_->getBackBufferContext();
  zuDoubleBuffer* post = doubleBuffers_[0];
  zuDoubleBuffer* half = doubleBuffers_[1];
  zuPBRRenderPath* path = currentPath_();
  const bool reflections = ssrAvailable && path && !ezRenderingModeInForce_();

  half->current_ = 0;
  zuRenderBuffer* scratch = half->buffers_[0].get();
  // The result the reflection task writes this frame (the index before the step advances it).
  zuTexture* ssrResult = nullptr;
  if (reflections) {
    if (ssrScale_ > 0.8f) {
      post->current_ = 1;
      scratch = post->buffers_[1].get();
    }
    StepScope step(frame, "renderDeferred()[SSR]");
    if (viewKind_ == 31) {
      clearTargetColour(frame, scratch);
    } else if (zuRenderBuffer* target = toolkitResources_->renderTarget(kDeferredForSSR)) {
      auto* resolver = static_cast<zuPBRDeferredResolver*>(getTask(kDeferredResolverTask));
      zuRenderPass* mip0 = target->getRenderPass(device_, zuSubresource{0, 0, 1});
      zuSetViewportAndScissor(&renderStates_, frame, 0, 0, target->getViewportWidth(), target->getViewportHeight(),
                              0.0f, 1.0f);
      frame->beginRenderPass(mip0, 0, nullptr, false);
      // The same resolver task serves the normal resolve later in the frame, so both set their
      // mode and inputs afresh before rendering.
      resolver->setMode(zuPBRDeferredResolver::MODE_IBL_FOR_SSR);
      resolver->setDebugView(viewKind_);
      resolver->setForward(colourOf(toolkitResources_->renderTarget(kForward)));
      resolver->setDrawParameter(drawContext.drawParameterBuffer);
      resolver->setSSAOColorBlendRatio(ssaoColorBlendRatio_);
      resolver->render(device_, frame, target->framebuffer());
      frame->endRenderPass();
    }
    // renderSSReflection_ advances the index when it is done; read after that call, this would
    // pick the other buffer, the one holding the previous result.
    ssrResult = colourOf(path->ssrResults_[path->ssrResultIndex_ & 1u].get());
  }
  {
    StepScope step(frame, "renderSSReflection()");
    if (reflections) renderSSReflection_(drawContext, path);
  }

  zuTexture* current = renderDeferred_(drawContext, reflections, ssrResult);

  // Forward objects are drawn straight over the resolved image: the target shares the first
  // ping-pong buffer, which renderDeferred_ has just left current. No flip is needed, and current_
  // still matches `current`.
  zuRenderQueue* forward = queue(8);
  if (forward && forward->count() > 0) {
    StepScope step(frame, "renderingForward()");
    zuRenderBuffer* target = toolkitResources_->renderTarget(kForwardWithGBuffer);
    zuSetViewportAndScissor(&renderStates_, frame, 0, 0, target->getViewportWidth(), target->getViewportHeight(),
                            0.0f, 1.0f);
    frame->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    drawContext.drawMode = zuPHASE_RENDER_TO_FORWARD;
    forward->draw(&drawContext, true);
    frame->endRenderPass();
    current = colourOf(target);
  }

  // Placed before the test of the view kind, so debug views are denoised too.
  zuToolkitTask* denoise = getTask(kDenoiseTask);
  if (denoise && denoise->isEnabled())
    current = renderToNext(device_, frame, post, denoise, current, "denoiseModifier_->apply()");

  // The other views show the resolved data as it is, without colour correction, fog or motion
  // blur.
  if (viewKind_ != 0) return current;

  // The modifiers of the lit image, each from the current colour into the next buffer.
  const auto apply = [&](zuToolkitTask* task, const char* name) {
    current = renderToNext(device_, frame, post, task, current, name);
  };
  auto* corrector = static_cast<zuShadowColorCorrector*>(getTask(kShadowColorCorrectorTask));
  if (corrector && corrector->isActive()) {
    corrector->setDrawParameter(drawContext.drawParameterBuffer);
    apply(corrector, "shadowColorCorrectModifier_->apply()");
  }
  if (auto* fog = static_cast<zuFog*>(getTask(kFogTask))) {
    fog->setDrawParameter(drawContext.drawParameterBuffer);
    // One task does both kinds of fog, so the mode is switched before each. It ends in the plain
    // mode even when neither is enabled, and recordEffects_ later copies its block.
    fog->setHSLMode(true);
    if (hslFogEnabled_) apply(fog, "hslFogModifier_->apply()");
    fog->setHSLMode(false);
    if (fogEnabled_) apply(fog, "fogModifier_->apply()");
  }
  zuToolkitTask* volumetric = getTask(kVolumetricFogTask);
  if (volumetric && volumetric->isEnabled()) apply(volumetric, "volumetricFogModifier_->apply()");
  if (motionBlurRuns_()) {
    auto* blur = static_cast<zuMotionBlur*>(getTask(kMotionBlurTask));
    blur->setQuality(device_, int32_t(motionBlurQuality_));
    blur->setVelocityMap(device_, path->velocityMap_.get());
    // finishImage_ overwrites previousDepth_ with this frame's depth, so motion blur and
    // reflections must both run before it.
    blur->setPrevDepth(path->previousDepth_.get());
    blur->setDrawParameter(drawContext.drawParameterBuffer);
    apply(blur, "renderMotionBlur()");
  }
  return current;
}

// Builds the smaller mips of the lit image, then traces into one of two result buffers with the
// other as history. Without the source target it returns early and the index does not advance.
void zuPBRRenderingPass::renderSSReflection_(zuDrawContext& drawContext, zuPBRRenderPath* path) {
  zuContext* frame = device_->getBackBufferContext();
  zuRenderBuffer* source = toolkitResources_->renderTarget(kDeferredForSSR);
  if (!source) return;
  {
    StepScope step(frame, "SSR DownSample");
    auto* downsample = static_cast<zuDownsampleSSR*>(getTask(kDownsampleSSRTask));
    zuTexture* chain = colourOf(source);
    const uint32_t width = source->getViewportWidth(), height = source->getViewportHeight();
    // Each turn reads one level and writes the next of the same texture, so the view is narrowed
    // to the level being read. From 960 x 540 the last turn goes from 120 x 67 to 60 x 33; max
    // keeps a small target from reaching size 0.
    for (uint32_t level = 0; level < kMipsBuiltForSSR; ++level) {
      source->getRenderPass(device_, zuSubresource{level + 1, 0, 1});
      chain->setViewRange(level, 1, 0, 1);
      downsample->setSrc(chain);
      downsample->setSizes(std::max(width >> level, 1u), std::max(height >> level, 1u),
                           std::max(width >> (level + 1), 1u), std::max(height >> (level + 1), 1u));
      downsample->render(device_, frame, source->framebuffer());
    }
    // Gives the reflection task the whole chain again and sets the target back to its top level,
    // where the next resolve for reflections draws.
    chain->setViewRange(0, chain->getMipLevels(), 0, 1);
    source->getRenderPass(device_, zuSubresource{0, 0, 1});
  }
  // The low bit makes the buffers take turns: at index 6 buffer 0 is written and buffer 1 is the
  // history, at index 7 the other way round.
  const uint32_t index = path->ssrResultIndex_ & 1u;
  auto* ssr = static_cast<zuSSR*>(getTask(kSSRTask));
  ssr->setResults(path->ssrResults_[index].get(), path->ssrResults_[index ^ 1u].get());
  ssr->setPreviousDepth(path->previousDepth_.get());
  ssr->setDrawParameter(zuToolkitTask::drawParametersOrPlaceholder(drawContext.drawParameterBuffer,
                                                                   toolkitResources_.get()));
  ssr->render(device_, frame, nullptr);
  ++path->ssrResultIndex_;
}

// Resolves the lights into the first ping-pong buffer and leaves that one current, the starting
// point the later flips count on. ssrResult may be null.
zuTexture* zuPBRRenderingPass::renderDeferred_(zuDrawContext& drawContext, bool ssrAvailable, zuTexture* ssrResult) {
  zuContext* frame = device_->getBackBufferContext();
  zuDoubleBuffer* post = doubleBuffers_[0];
  StepScope step(frame, "renderDeferred()[normal]");
  post->current_ = 0;
  zuRenderBuffer* target = post->buffers_[0].get();
  if (viewKind_ == 31) {
    clearTargetColour(frame, target);
    return colourOf(target);
  }
  // The subsurface blur of the diffuse light, before the image-based light reads it, through the post
  // buffer that is not current (the renderer keeps its switch off).
  if (switchOn(zu::gfw::zuPassSwitch::SSS))
    if (auto* sss = static_cast<zuSSS*>(getTask(kSSSTask))) {
      // Borrows the other buffer as work space and then switches back, so that the resolve still
      // goes into the first one.
      post->current_ = 1 - post->current_;
      sss->setWork(post->buffers_[post->current_].get());
      sss->render(device_, frame, nullptr);
      post->current_ = 1 - post->current_;
    }
  auto* resolver = static_cast<zuPBRDeferredResolver*>(getTask(kDeferredResolverTask));
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, target->getViewportWidth(), target->getViewportHeight(), 0.0f,
                          1.0f);
  frame->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
  resolver->setMode(zuPBRDeferredResolver::MODE_IBL);
  resolver->setDebugView(viewKind_);
  resolver->setSSREnabled(ssrAvailable);
  resolver->setForward(colourOf(toolkitResources_->renderTarget(kForward)));
  // The slot gets the default texture when there are no reflections, while setSSREnabled tells the
  // resolver whether to use them.
  resolver->setSSR(ssrResult ? ssrResult : defaultTexture_());
  resolver->setDrawParameter(drawContext.drawParameterBuffer);
  resolver->setSSAOColorBlendRatio(ssaoColorBlendRatio_);
  resolver->render(device_, frame, target->framebuffer());
  frame->endRenderPass();
  // The views without albedo have the resolver draw its white albedo into the other buffer first;
  // the image is in the first one, which stays current.
  post->current_ = 0;
  switch (viewKind_) {
    case 4: case 11: case 14: case 16: case 34:
      // For these views the finished image is also copied over the specular sum. It has to follow
      // the resolve, which produces the image; the returned texture is the same either way.
      if (zuRenderBuffer* specular = toolkitResources_->renderTarget(kSpecular)) {
        auto* copy = static_cast<zuCopyTask*>(getTask(kCopyTask));
        copy->setSrc(colourOf(target));
        copy->setMode(zuCopyTask::MODE_POINT);
        copy->setBeginPass(true);
        copy->render(device_, frame, specular->framebuffer());
      }
      break;
    default:
      break;
  }
  return colourOf(target);
}

// ---- Alpha objects and effects ------------------------------------------------------------------------

zuTexture* zuPBRRenderingPass::renderAlphaQueue_(zuTexture* current, bool copyRefraction, bool copyComposite,
                                                 zuDrawContext& drawContext, zuRenderQueue* queue,
                                                 zuRenderBuffer* target) {
  // Copies the image for refraction or compositing if asked, then draws the queue into the target.
  // The copies are made even when the queue is empty, and the return value is the target's colour,
  // not `current`, so an empty queue returns whatever the target already holds.
  zuContext* frame = device_->getBackBufferContext();
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, target->getViewportWidth(), target->getViewportHeight(), 0.0f,
                          1.0f);
  // The copy task opens a render pass of its own, so this must run before the alpha pass begins.
  // Drawing objects then read the copy, not the texture they are drawn into.
  const auto copyInto = [&](int32_t slot) {
    zuRenderBuffer* copyTarget = toolkitResources_->renderTarget(slot);
    if (!copyTarget || !current) return;
    auto* copy = static_cast<zuCopyTask*>(getTask(kCopyTask));
    copy->setSrc(current);
    copy->setMode(zuCopyTask::MODE_POINT);
    copy->setBeginPass(true);
    copy->render(device_, frame, copyTarget->framebuffer());
  };
  if (copyRefraction) copyInto(kRefractionCopy);
  if (copyComposite) copyInto(kCompositeAlphaCopy);
  if (queue && queue->count() > 0) {
    frame->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    // Zeroed so that the totals below gain just this queue's draws. drawMode is left at the alpha
    // mode; a caller that needs the old one has to save it.
    drawContext.drawCount = 0;
    drawContext.totalIndices = 0;
    drawContext.drawMode = zuPHASE_RENDER_TO_ABUFFER;
    queue->draw(&drawContext, true);
    frameStatistics_[kAlphaItems] += drawContext.drawCount;
    frameStatistics_[kAlphaIndices] += uint32_t(drawContext.totalIndices);
    frame->endRenderPass();
  }
  return colourOf(target);
}

// For callers outside a render pass. The light-weight frame, whose pass is already open, calls
// recordEffects_ directly.
void zuPBRRenderingPass::drawEffects_(int32_t phase, zuRenderBuffer* target, zuTexture* sceneColor, zuTexture* depth) {
  zuContext* frame = device_->getBackBufferContext();
  zuRenderPass* renderPass = target->currentRenderPass();
  frame->beginRenderPass(renderPass, 0, nullptr, false);
  recordEffects_(phase, renderPass, sceneColor, depth);
  frame->endRenderPass();
}

// Must run inside an open render pass. It pushes a function into the command buffer, and the kit
// draws when that function is replayed, so all it needs is packed up now.
void zuPBRRenderingPass::recordEffects_(int32_t phase, zuRenderPass* renderPass, zuTexture* sceneColor,
                                        zuTexture* depth) {
  zuContext* frame = device_->getBackBufferContext();
  const uint64_t counter = uint64_t(effectUpdateCounter_);
  // The last argument trails the counter by 8 and is held at 0 until then, as the unsigned
  // subtraction would wrap: 5 gives 0, 20 gives 12.
  zu::fx::spfx::beginRenderRecord(renderPass ? renderPass->getZvkRenderPass() : nullptr,
                                  frame->getCurrentCommandBuffer(), counter, counter < 8 ? 0 : counter - 8);
  auto* fog = static_cast<zuFog*>(getTask(kFogTask));
  // Missing textures become the default one, and without a fog task fogOn is false and the block
  // empty, so the replay needs no null checks. drawEffectPhase takes over the allocation.
  auto* sources = new EffectSources{sceneColor ? sceneColor : defaultTexture_(), depth ? depth : defaultTexture_(),
                                    fogEnabled_ && fog, fog ? fog->half(0) : zuConstantBufferColorFog{}};
  zvkCmdPushFunction(frame->getCurrentCommandBuffer(), drawEffectPhase, uint32_t(phase), sources);
  zu::fx::spfx::endRenderRecord();
}

// ---- Lens effects ---------------------------------------------------------------------------------------

zuTexture* zuPBRRenderingPass::renderLensEffects_(zuDrawContext& drawContext, zuTexture* current) {
  zuContext* frame = device_->getBackBufferContext();
  zuDoubleBuffer* post = doubleBuffers_[0];
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, width_, height_, 0.0f, 1.0f);
  {
    StepScope step(frame, "bloom()");
    zuRenderBuffer* source = post->buffers_[post->current_].get();
    // Bloom works on the ping-pong buffers and `current` is not reassigned afterwards, so it runs
    // only when the current buffer is the one holding the image.
    if (colourOf(source) == current)
      bloom(frame, device_, source, post->buffers_[post->current_ ^ 1u].get(), drawContext.drawParameterBuffer);
  }
  zuToolkitTask* shaft = getTask(kLightShaftTask);
  if (shaft && shaft->isEnabled()) current = renderToNext(device_, frame, post, shaft, current, "lightShaft");
  // Left out of cube captures, as well as when the simplified mode is in force.
  if (dofEnabled_ && !cubeCaptureRunning_ && !ezRenderingModeInForce_()) {
    StepScope step(frame, "dof()");
    // The result goes into the buffer that does not hold the source, which becomes current; the work
    // buffer is the specular sum, free once the image is resolved, so no draw of the task reads the
    // texture it writes.
    auto* dof = static_cast<zuDof*>(getTask(kDofTask));
    zuRenderBuffer* target = flip(post);
    dof->setWork(toolkitResources_->renderTarget(kSpecular));
    dof->setSize(width_, height_);
    dof->setDrawParameter(drawContext.drawParameterBuffer);
    dof->setSrc(current);
    dof->render(device_, frame, stepFramebufferOf(target));
    current = colourOf(target);
  }
  return current;
}

// ---- Finishing ---------------------------------------------------------------------------------------------

zuTexture* zuPBRRenderingPass::finishImage_(zuDrawContext& drawContext, zuTexture* current) {
  zuContext* frame = device_->getBackBufferContext();
  zuDoubleBuffer* post = doubleBuffers_[0];
  zuPBRRenderPath* path = currentPath_();
  if (path && path->previousDepth_) {
    StepScope step(frame, "copyDepthBuffer");
    frame->copyTexture(path->previousDepth_.get(), toolkitResources_->getDefaultTexture(kLinearDepthTexture));
  }
  const auto run = [&](zuToolkitTask* task, const char* name) {
    current = renderToNext(device_, frame, post, task, current, name);
  };
  zuBuffer* drawParameters = drawContext.drawParameterBuffer;
  switch (viewKind_) {
    case 0: {
      auto* toneMap = static_cast<zuToneMap*>(getTask(kToneMapTask));
      // The task keeps its settings between calls, so the flag is written each time; a cube
      // capture would otherwise leave it set for the next ordinary frame.
      toneMap->setForCubeMap(cubeCaptureRunning_ != 0);
      toneMap->setDrawParameter(drawParameters);
      run(toneMap, "toneMapping()");
      if (!cubeCaptureRunning_) {
        StepScope step(frame, "modifierStack_->render()");
        modifierStack_->drawParameter_ = drawParameters;
        current = modifierStack_->render(device_, frame, current);
      }
      if (gammaEnabled_) run(getTask(kGammaTask), "applyGamma()");
      if (sraaEnabled_) {
        auto* sraa = static_cast<zuSRAA*>(getTask(kSRAATask));
        // View 33 switches edge display on in this same task, so the normal path has to switch it
        // off again.
        sraa->setShowEdges(false);
        sraa->setDrawParameter(drawParameters);
        run(sraa, "applySRAA()");
      }
      zuToolkitTask* toneCurve = getTask(kToneCurveTask);
      if (toneCurve && toneCurve->isEnabled()) run(toneCurve, "ColorProfile");
      return current;
    }
    case 19: {
      zuRenderBuffer* target = toolkitResources_->renderTarget(kCompositeAlpha);
      clearTargetColour(frame, target);
      // renderAlphaQueue_ changes the draw mode, so it is saved here and put back after both
      // queues.
      const uint32_t drawMode = drawContext.drawMode;
      drawContext.refractionOnly |= 1u;
      drawContext.drawMode = zuPHASE_RENDER_TO_ABUFFER;
      // Both queues go into the same cleared target, so the first return value can be dropped. The
      // refraction copy is made once, from the image without alpha objects, and the second queue
      // reads that copy too.
      renderAlphaQueue_(current, true, false, drawContext, queue(6), target);
      current = renderAlphaQueue_(current, false, false, drawContext, queue(7), target);
      drawContext.drawMode = drawMode;
      return current;
    }
    case 31: {
      zuRenderBuffer* target = toolkitResources_->renderTarget(kCompositeAlpha);
      zuTexture* composite = renderAlphaQueue_(current, true, true, drawContext, queue(6), target);
      // The second queue is to refract what the first one drew, but it is drawn into the same
      // target. The composite is therefore copied into the ping-pong first, and that copy is its
      // source.
      zuRenderBuffer* copyTarget = flip(post);
      auto* copy = static_cast<zuCopyTask*>(getTask(kCopyTask));
      copy->setSrc(composite);
      copy->setMode(zuCopyTask::MODE_POINT);
      copy->setBeginPass(true);
      copy->render(device_, frame, stepFramebufferOf(copyTarget));
      // The image returned is the composite target's colour, not the ping-pong buffer that is now
      // current.
      return renderAlphaQueue_(colourOf(copyTarget), true, true, drawContext, queue(7), target);
    }
    case 33: {
      auto* sraa = static_cast<zuSRAA*>(getTask(kSRAATask));
      sraa->setShowEdges(true);
      sraa->setDrawParameter(drawParameters);
      // The flip comes before the draw, so `current` stays readable in the buffer that was current
      // until now.
      zuRenderBuffer* target = flip(post);
      sraa->setSrc(current);
      sraa->render(device_, frame, stepFramebufferOf(target));
      return colourOf(target);
    }
    default:
      return current;
  }
}
