#include "zu/gfx/pbrdeferredresolver.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kPBRDeferredResolverBlackTexture = 9, kBrdfTableTexture = 13, kAlbedoTexture = 14;
constexpr int32_t kPBRDeferredResolverPlaceholderBuffer = 0;
constexpr int32_t kPBRDeferredResolverDiffuseTarget = 3, kEnvironmentTarget = 5, kSSAOTarget = 6, kPBRDeferredResolverShadowTarget = 7;
constexpr uint32_t kIBLPushSlot = 2, kExLightPushSlot = 7;
// The push calls name their stage by this bit, which has to match the pixel-stage push ranges
// declared when the pipelines are created.
constexpr uint32_t kPBRDeferredResolverPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
// Pixel texture slots.
constexpr uint32_t kAlbedoSlot = 0, kExLightTextureSlot = 8, kPBRDeferredResolverIrradianceSlot = 9, kEnvironmentSlot = 8,
                   kBrdfSlot = 10, kSSAOSlot = 11, kPBRDeferredResolverShadowSlot = 12, kSSRSlot = 12, kTempDiffuseSlot = 13,
                   kTempSpecularSlot = 14, kPBRDeferredResolverDrawParameterSlot = 15, kForwardSlot = 16;
// Pixel sampler slots: the linear one (s1) and the IBL's linear clamp (s3, state-set sampler 5).
constexpr int32_t kPBRDeferredResolverLinearSampler = 1, kLinearClampSampler = 3, kLinearClampState = 5;
// The additive blend: source plus destination for colour and alpha.
constexpr int32_t kPBRDeferredResolverAdditiveBlend = 3;

// Gives null when the target does not exist, so a missing render buffer reaches the pipeline setup
// as a null texture and is not dereferenced here.
zuTexture* attachment(zuToolkitResourceHolder* holder, int32_t target, uint32_t index) {
  zuRenderBuffer* buffer = holder->renderTarget(target);
  return buffer ? buffer->attachment(index) : nullptr;
}

zuRenderPass* pbrResolverRenderPassOf(zuToolkitResourceHolder* holder, int32_t target) {
  zuRenderBuffer* buffer = holder->renderTarget(target);
  return buffer ? buffer->currentRenderPass() : nullptr;
}

// Viewport and scissor to the destination's render-target group, and its render pass begun.
void beginOn(zuRenderStateSet* states, zuContext* context, zuFramebuffer* destination) {
  zuRenderPass* pass = destination->renderPass();
  zuRenderTargetGroup* group = pass ? pass->renderTargetGroup() : nullptr;
  // A pass without a target group gets a viewport of 0 by 0.
  zuSetViewportAndScissor(states, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
  context->beginRenderPass(pass, 0, nullptr, false);
}

bool inViews(int32_t view, std::initializer_list<int32_t> views) {
  return std::find(views.begin(), views.end(), view) != views.end();
}

// The profiler scope (while the profiler exists and is enabled) and the debug marker of a mode.
struct ModeScope {
  // Members are destroyed in reverse order of declaration, so the marker closes before the
  // profiler scope around it.
  ModeScope(zuContext* context, const char* name) : scope(context, name), marker(context, name) {}
  zuGpuProfileScope scope;
  zuDebugMarkerScope marker;
};

}  // namespace

// Packs the switches of the composite shaders into one vector. With MODE_IBL and reflections
// enabled, an ordinary view such as 0 gives {1, ratio, 0, 0}, view 4 gives {0, ratio, 1, 1} and
// view 34 gives {1, ratio, 1, 0}.
zuPBRDeferredResolver::IBLParams zuPBRDeferredResolver::iblParams(int32_t mode, int32_t debugView, bool ssrEnabled,
                                                                  float ssaoColorBlendRatio) {
  IBLParams params{};
  const bool lightingOnly = inViews(debugView, {3, 4, 10, 11, 13, 14, 15, 16});
  params.peParam0[1] = ssaoColorBlendRatio;
  if (mode == MODE_IBL) {
    // Views 4 and 14 switch the reflections off even when they are enabled; the other lighting
    // views keep them.
    params.peParam0[0] = ssrEnabled && debugView != 4 && debugView != 14 ? 1.0f : 0.0f;
    params.peParam0[2] = lightingOnly || debugView == 34 ? 1.0f : 0.0f;
    params.peParam0[3] = lightingOnly ? 1.0f : 0.0f;
  } else {
    // The first component stays 0 from the initialization above, since this composite has no
    // reflection input. View 34 has no special case here, so it gives zeros in the last two
    // components.
    params.peParam0[2] = params.peParam0[3] = lightingOnly ? 1.0f : 0.0f;
  }
  return params;
}

zuPBRDeferredResolver::zuPBRDeferredResolver(zuLightManager* lightManager) : lightManager_(lightManager) {}

zuPBRDeferredResolver::~zuPBRDeferredResolver() { terminate(); }

bool zuPBRDeferredResolver::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // Both pipelines must be gone, so initializing twice without terminate() is refused. The light
  // manager is needed below for its buffers.
  if (!zuASSERT(lightManager_ && !basicLightPipeline_ && !iblPipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuTexture* black = holder->getDefaultTexture(kPBRDeferredResolverBlackTexture);
  // Until setForward() and setSSR() supply real images, black makes both inputs add nothing while
  // still giving the pipelines a texture to bind.
  forward_ = black;
  ssr_ = black;
  // Fills the draw parameter slot at creation time only; each draw method puts drawParameter_
  // there before it draws.
  zuBuffer* placeholder = holder->getBuffer(kPBRDeferredResolverPlaceholderBuffer);

  {  // The basic lights into the diffuse and specular target.
    zuShader* ps = holder->getPixelShader(kBasicLightsShader);
    zuPipelineCreateInfo info;
    // The pipeline is created against the pass of target 3, so the framebuffer given to render()
    // in this mode needs a compatible render pass.
    setupFullScreenPipeline(info, pbrResolverRenderPassOf(holder, kPBRDeferredResolverDiffuseTarget), states, ps, holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelConstantBuffer(2, holder->getConstantBuffer(3), false, 0);
    info.setPixelConstantBuffer(4, holder->getConstantBuffer(1), false, 0);
    // The three light buffers are bound here and not again in renderBasicLights_(), which replaces
    // only the albedo and the draw parameters.
    info.setPixelConstantBuffer(3, lightManager_->getPointLightBuffer(), false, 0);
    info.setPixelConstantBuffer(5, lightManager_->getAreaLightBuffer(), false, 0);
    info.setPixelConstantBuffer(6, lightManager_->getSpotLightBuffer(), false, 0);
    info.setPixelTexture(kPBRDeferredResolverIrradianceSlot, attachment(holder, kEnvironmentTarget, 1), 0);
    info.setPixelTexture(kSSAOSlot, attachment(holder, kSSAOTarget, 0), 0);
    info.setPixelTexture(kPBRDeferredResolverShadowSlot, attachment(holder, kPBRDeferredResolverShadowTarget, 0), 0);
    info.setPixelTexture(kPBRDeferredResolverDrawParameterSlot, placeholder, 0);
    basicLightPipeline_.reset(device->createGraphicsPipeline(info));
  }
  {  // The same pass without the light lists, for the frames that list no point, area or spot light.
    const char* const path = "res://shaders/deferredbasiclights_sun.pso";
    const zuToolkitResourceHolder::ShaderLookup lookup = holder->shaderLookup();
    // A holder without a lookup function yields an empty handle, which is treated just like a
    // shader that was not found.
    zuMemoryBuffer::Handle code = lookup ? lookup(path) : zuMemoryBuffer::Handle();
    if (code && code->data()) sunOnlyShader_.reset(device->createPixelShader(code->data(), uint32_t(code->size()), false, path));
    // This variant is optional. Without the shader sunOnlyPipeline_ stays null, and
    // renderBasicLights_() uses the full pipeline even when no light is listed.
    if (sunOnlyShader_) {
      zuPipelineCreateInfo info;
      setupFullScreenPipeline(info, pbrResolverRenderPassOf(holder, kPBRDeferredResolverDiffuseTarget), states,
                              sunOnlyShader_.get(), holder);
      // These bindings repeat the ones above except for slots 3, 5 and 6, the light lists. A
      // binding changed in one block has to be changed in the other as well.
      info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
      info.setPixelConstantBuffer(2, holder->getConstantBuffer(3), false, 0);
      info.setPixelConstantBuffer(4, holder->getConstantBuffer(1), false, 0);
      info.setPixelTexture(kPBRDeferredResolverIrradianceSlot, attachment(holder, kEnvironmentTarget, 1), 0);
      info.setPixelTexture(kSSAOSlot, attachment(holder, kSSAOTarget, 0), 0);
      info.setPixelTexture(kPBRDeferredResolverShadowSlot, attachment(holder, kPBRDeferredResolverShadowTarget, 0), 0);
      info.setPixelTexture(kPBRDeferredResolverDrawParameterSlot, placeholder, 0);
      sunOnlyPipeline_.reset(device->createGraphicsPipeline(info));
    }
  }

  // The image-light composites on the post-effect render pass; the one for the reflections has no
  // reflection input.
  const auto composite = [&](int32_t shader, bool withSSR) {
    zuShader* ps = holder->getPixelShader(shader);
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, postEffectRenderPass(holder), states, ps, holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    // The size must agree with the push in drawIBL_(), which sends a whole IBLParams from offset
    // 0.
    info.setPixelPushConstants(kIBLPushSlot, sizeof(IBLParams), 0);
    info.setPixelTexture(kEnvironmentSlot, attachment(holder, kEnvironmentTarget, 0), 0);
    info.setPixelTexture(kBrdfSlot, holder->getDefaultTexture(kBrdfTableTexture), kLinearClampSampler);
    info.setPixelTexture(kSSAOSlot, attachment(holder, kSSAOTarget, 0), 0);
    // The reflection composite leaves this slot unset, and drawIBL_() follows the same flag when
    // it rebinds.
    if (withSSR) info.setPixelTexture(kSSRSlot, ssr_.get(), kPBRDeferredResolverLinearSampler);
    info.setPixelTexture(kTempDiffuseSlot, attachment(holder, kPBRDeferredResolverDiffuseTarget, 0), 0);
    info.setPixelTexture(kTempSpecularSlot, attachment(holder, kPBRDeferredResolverDiffuseTarget, 1), 0);
    info.setPixelTexture(kPBRDeferredResolverDrawParameterSlot, placeholder, 0);
    info.setPixelTexture(kForwardSlot, forward_.get(), kLinearClampSampler);
    info.setPixelSampler(uint32_t(kLinearClampSampler), states->getSampler(kLinearClampState));
    // Returns a raw pointer; the reset() at each call site takes ownership of it.
    return device->createGraphicsPipeline(info);
  };
  iblPipeline_.reset(composite(kIBLShader, true));
  iblPipelineForSSR_.reset(composite(kIBLForSSRShader, false));

  // One additive pass per IES or projective spot light.
  const auto exLight = [&](int32_t shader) {
    zuShader* ps = holder->getPixelShader(shader);
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, pbrResolverRenderPassOf(holder, kPBRDeferredResolverDiffuseTarget), states, ps, holder);
    // Without this blend each light would overwrite the basic lighting and the lights drawn before
    // it instead of adding to them.
    info.setBlendState(states->getBlendState(kPBRDeferredResolverAdditiveBlend, true));
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelPushConstants(kExLightPushSlot, sizeof(ExLightParams), 0);
    info.setPixelTexture(kExLightTextureSlot, black, kPBRDeferredResolverLinearSampler);
    info.setPixelTexture(kPBRDeferredResolverDrawParameterSlot, placeholder, 0);
    return device->createGraphicsPipeline(info);
  };
  iesLightPipeline_.reset(exLight(kIESLightShader));
  projectiveSpotLightPipeline_.reset(exLight(kProjectiveSpotLightShader));
  return true;
}

// The caller selects the pass through mode_ before each call. An unknown mode asserts and draws
// nothing.
void zuPBRDeferredResolver::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  switch (mode_) {
  case MODE_BASIC_LIGHTS: renderBasicLights_(device, context, destination, debugView_); break;
  case MODE_IBL_FOR_SSR: renderIBLForSSR_(device, context, destination, debugView_); break;
  case MODE_IBL: renderIBL_(device, context, destination, debugView_); break;
  case MODE_EX_LIGHTS: renderExLights_(device, context, destination, debugView_); break;
  default: zuASSERT(false); break;
  }
}

// Binds the albedo texture to the given pipelines, or a whitened copy of it for the debug views
// that ask for one. The restart argument is the framebuffer whose render pass the caller has open,
// or null when none is open. Without a copy task the real albedo is used.
void zuPBRDeferredResolver::bindAlbedo_(zuDevice* device, zuContext* context, int32_t debugView,
                                        zuPipeline* const* pipelines, uint32_t count, zuFramebuffer* restart) {
  zuTexture* albedo = resHolder_->getDefaultTexture(kAlbedoTexture);
  if (isWhiteAlbedoView(debugView) && copyTask_) {
    // Render passes cannot nest, so the open one has to end before the copy begins its own.
    if (restart) context->endRenderPass();
    // White with the albedo target's flags: texel x (0, 0, 0, 1) + (1, 1, 1, 0), into the other half
    // of the post-effect double buffer.
    zuDoubleBuffer* post = resHolder_->getDoubleBuffer(0);
    // Flipping the index picks the half that is not current, so the white image does not land on
    // the image held in the current half. The index is not flipped back: afterwards current_ names
    // the half with the white image.
    post->current_ ^= 1u;
    zuRenderBuffer* white = post->buffers_[post->current_].get();
    copyTask_->setSrc(albedo);
    copyTask_->setMode(zuCopyTask::MODE_CHANNELS);
    copyTask_->setChannelParams({{1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {}});
    copyTask_->setBeginPass(true);
    copyTask_->render(device, context, white->framebuffer());
    albedo = white->attachment(0);
    // Reopens the interrupted pass. Viewport and scissor are set again too, because the copy drew
    // to another framebuffer in between.
    if (restart) beginOn(stateSets_, context, restart);
  }
  // Null entries are skipped, so renderExLights_() can pass both of its pipelines without checking
  // them.
  for (uint32_t i = 0; i < count; ++i)
    if (pipelines[i]) pipelines[i]->setPixelTexture(kAlbedoSlot, albedo, 0);
}

void zuPBRDeferredResolver::renderBasicLights_(zuDevice* device, zuContext* context, zuFramebuffer* destination,
                                               int32_t debugView) {
  zuPipeline* pipeline = basicLightPipeline_.get();
  // The full pipeline is required even on frames that would use the one without light lists.
  if (!pipeline) return;
  // The lists as the frame uploaded them: with none, the pass without their loops gives the same image.
  const uint32_t listed = lightManager_->pointLights().count + lightManager_->areaLights().count +
                          lightManager_->spotLights().count;
  // The swap must happen before any binding below, so that the albedo and draw parameters go to
  // the pipeline that is really drawn.
  if (listed == 0 && sunOnlyPipeline_) pipeline = sunOnlyPipeline_.get();
  ModeScope scope(context, "zuPBRDeferredResolver::renderBasicLights_()");
  if (!zuASSERT(copyTask_)) return;
  // Has to run before beginOn(): with a null restart, the copy for a white view expects no render
  // pass to be open.
  bindAlbedo_(device, context, debugView, &pipeline, 1, nullptr);
  pipeline->setPixelTexture(kPBRDeferredResolverDrawParameterSlot, drawParameter_.get(), 0);
  // Comes after the last binding change and before the draw, so that the draw uses the textures
  // and buffer just set.
  pipeline->update(device);
  beginOn(stateSets_, context, destination);
  drawFullScreen(context, pipeline);
  context->endRenderPass();
}

void zuPBRDeferredResolver::renderExLights_(zuDevice* device, zuContext* context, zuFramebuffer* destination,
                                            int32_t debugView) {
  // Only the projective pipeline is tested here; a missing IES pipeline is caught in drawEach,
  // which then skips just that list.
  if (!projectiveSpotLightPipeline_) return;
  ModeScope scope(context, "zuPBRDeferredResolver::renderExLights_()");
  // Limits both counts to the manager's maximums, so the loops below never index past them
  // whatever count is reported.
  const uint32_t iesCount = std::min(lightManager_->getIESLightCount(), zuLightManager::kMaxIESLights);
  const uint32_t spotCount =
      std::min(lightManager_->getProjectiveSpotLightCount(), zuLightManager::kMaxProjectiveSpotLights);
  // Leaves before any pass is opened or the albedo copied, so a frame without such lights costs no
  // GPU work here.
  if (iesCount == 0 && spotCount == 0) return;
  zuPipeline* const pipelines[2] = {iesLightPipeline_.get(), projectiveSpotLightPipeline_.get()};
  bindAlbedo_(device, context, debugView, pipelines, 2, nullptr);
  beginOn(stateSets_, context, destination);
  // Draws one full-screen pass per light inside the render pass opened above. The same pipeline
  // object serves the whole list, so its texture is rebound and update() runs again for each
  // light.
  const auto drawEach = [&](zuPipeline* pipeline, const zuLightManager::ExLight* lights, uint32_t count) {
    if (!pipeline || !lights) return;
    for (uint32_t i = 0; i < count; ++i) {
      if (!lights[i].texture) continue;
      pipeline->setPixelTexture(kExLightTextureSlot, lights[i].texture, kPBRDeferredResolverLinearSampler);
      pipeline->setPixelTexture(kPBRDeferredResolverDrawParameterSlot, drawParameter_.get(), 0);
      pipeline->update(device);
      // The push below reads sizeof(ExLightParams) bytes straight from the light's data. This
      // check stops the build if the two layouts drift apart in size.
      static_assert(sizeof(lights[i].data) == sizeof(ExLightParams));
      context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kPBRDeferredResolverPixelStageMask, 0,
                              sizeof(ExLightParams), lights[i].data});
      drawFullScreen(context, pipeline);
    }
  };
  drawEach(pipelines[0], lightManager_->getIESLights(), iesCount);
  drawEach(pipelines[1], lightManager_->getProjectiveSpotLights(), spotCount);
  context->endRenderPass();
}

// Shared by both composites. The caller must already have a render pass open on the destination:
// this method neither begins nor ends one, apart from the interruption for a white albedo.
void zuPBRDeferredResolver::drawIBL_(zuDevice* device, zuContext* context, zuFramebuffer* destination,
                                     int32_t debugView, bool withSSR) {
  zuPipeline* pipeline = withSSR ? iblPipeline_.get() : iblPipelineForSSR_.get();
  // Passing the destination as restart lets the albedo copy close the caller's pass and reopen it
  // before the draw.
  bindAlbedo_(device, context, debugView, &pipeline, 1, destination);
  // Rebound on every draw because setForward() and setSSR() only store the texture and do not
  // touch the pipelines.
  pipeline->setPixelTexture(kForwardSlot, forward_.get(), kLinearClampSampler);
  if (withSSR) pipeline->setPixelTexture(kSSRSlot, ssr_.get(), kPBRDeferredResolverLinearSampler);
  pipeline->setPixelTexture(kPBRDeferredResolverDrawParameterSlot, drawParameter_.get(), 0);
  pipeline->update(device);
  // The mode follows withSSR and not mode_, so the constants always fit the pipeline chosen above.
  const IBLParams params =
      iblParams(withSSR ? MODE_IBL : MODE_IBL_FOR_SSR, debugView, ssrEnabled_, ssaoColorBlendRatio_);
  context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kPBRDeferredResolverPixelStageMask, 0,
                          sizeof(IBLParams), &params});
  drawFullScreen(context, pipeline);
}

void zuPBRDeferredResolver::renderIBLForSSR_(zuDevice* device, zuContext* context, zuFramebuffer* destination,
                                             int32_t debugView) {
  // A missing pipeline makes this a silent no-op, before any profiler scope is opened.
  if (!iblPipelineForSSR_) return;
  ModeScope scope(context, "zuPBRDeferredResolver::renderIBLForSSR_()");
  if (!zuASSERT(iblPipelineForSSR_)) return;
  drawIBL_(device, context, destination, debugView, false);
}

void zuPBRDeferredResolver::renderIBL_(zuDevice* device, zuContext* context, zuFramebuffer* destination,
                                       int32_t debugView) {
  if (!iblPipeline_) return;
  ModeScope scope(context, "zuPBRDeferredResolver::renderIBL_()");
  // The reflection image can be null if setSSR(nullptr) was called while no resource holder was
  // set.
  if (!zuASSERT(iblPipeline_ && ssr_)) return;
  drawIBL_(device, context, destination, debugView, true);
}

// Null selects the black texture, so the composites keep a valid input. With no holder, before
// initialize() or after terminate(), null is stored as it is, and initialize() later replaces it
// with black.
void zuPBRDeferredResolver::setForward(zuTexture* texture) {
  forward_ = texture ? texture : (resHolder_ ? resHolder_->getDefaultTexture(kPBRDeferredResolverBlackTexture) : nullptr);
}

// Follows the same fallback as setForward(). A texture set before initialize() is lost, because
// initialize() resets both inputs to black.
void zuPBRDeferredResolver::setSSR(zuTexture* texture) {
  ssr_ = texture ? texture : (resHolder_ ? resHolder_->getDefaultTexture(kPBRDeferredResolverBlackTexture) : nullptr);
}

void zuPBRDeferredResolver::setDrawParameter(zuBuffer* buffer) {
  if (buffer != drawParameter_.get()) drawParameter_ = buffer;
}

// Also runs from the destructor, so it has to cope with members that are already empty after an
// explicit call.
void zuPBRDeferredResolver::terminate() {
  basicLightPipeline_.reset();   // each to the releaser
  sunOnlyPipeline_.reset();
  // This shader is owned here, unlike the others, which come from the resource holder. It goes
  // after the pipeline made from it.
  sunOnlyShader_.reset();
  iblPipeline_.reset();
  iblPipelineForSSR_.reset();
  iesLightPipeline_.reset();
  projectiveSpotLightPipeline_.reset();
  // initialize() asserts on a null light manager, so the resolver cannot simply be initialized
  // again after this.
  lightManager_ = nullptr;
  copyTask_ = nullptr;
  forward_ = nullptr;
  ssr_ = nullptr;
  drawParameter_ = nullptr;
  setSrc(nullptr);
  stateSets_ = nullptr;
  resHolder_ = nullptr;
}
