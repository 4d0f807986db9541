/*
 * Chooses the image to show for a view kind, drawing it from render targets where needed, and
 * copies it to the destination framebuffer. A constant table describes the pipeline variants; a
 * pipeline is built from its row on first use and kept until terminate(). render() calls
 * selectOutput(), which leaves its choice in result_, adds an opaque-alpha copy for colour views
 * during a capture, then does the output copy. Intermediate draws alternate between the two
 * entries of the holder's double buffer 0, so a draw can read what the previous one wrote.
 * initialize() must supply the device, state sets and holder before a pipeline can be built.
 */
#include "zu/gfx/finalresult.h"

#include <bit>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kFinalResultPushSlot = 2;
constexpr uint32_t kFinalResultPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);
constexpr int32_t kFinalResultBlackTexture = 9;
constexpr int32_t kGBufferSurfaceTexture = 16;   // RT2: occlusion, roughness, metallic, static shadow
constexpr int32_t kFinalResultDiffuseTarget = 3, kSsaoTarget = 6, kFinalResultShadowTarget = 7, kEmissiveTarget = 2;
constexpr int32_t kFinalResultDrawParameterSlot = 15;

// What a variant binds at creation besides the full-screen state.
enum class Resource : uint8_t { NONE, BLACK, BUFFER0, BUFFER1, DIFFUSE, SPECULAR };
struct TextureBinding {
  uint32_t slot;
  Resource resource;
};
// Rows may name the same shader, as the "r2rgb" ones do, and still stand for separate pipelines,
// because each variant keeps its own texture bindings and is rebound without disturbing the
// others.
struct VariantDesc {
  const char* pixelShader;
  bool backBuffer;      // built on the back buffer's render pass, else the post-effect one
  bool pushes;          // the 48-byte pixel block at slot 2
  bool blended;         // blend entry 1 (alpha blending) in place of entry 0
  int32_t constants0;   // holder constant buffer at pixel slot 0, or -1
  int32_t constants2;   // holder constant buffer at pixel slot 2, or -1
  // Bindings to start with. Most views replace theirs in selectOutput() before drawing; the lit
  // diffuse draw rebinds nothing and so relies on what was bound here.
  TextureBinding textures[2];
};

// Fills an unused place in a row. buildPipeline() skips it because of its resource, so the slot 0
// here binds nothing.
constexpr TextureBinding kNone{0, Resource::NONE};
constexpr TextureBinding kBlackSource{8, Resource::BLACK};
constexpr TextureBinding kDrawParams{15, Resource::BUFFER0};

// In the order of zuFinalResult::Variant.
const VariantDesc kVariants[zuFinalResult::kVariantCount] = {
    {"copy_with_writemask", true, false, false, -1, -1, {kBlackSource, kNone}},
    {"copy", true, false, false, -1, -1, {kBlackSource, kNone}},
    {"copy_channels", true, true, false, -1, -1, {kBlackSource, kNone}},
    {"copy", true, false, true, -1, -1, {kBlackSource, kNone}},
    {"r2rgb", false, true, false, -1, -1, {kBlackSource, kDrawParams}},
    {"deletecoloronly", false, false, false, -1, -1, {{8, Resource::DIFFUSE}, kDrawParams}},
    {"deferred_diffuse", false, false, false, -1, -1, {{13, Resource::DIFFUSE}, kNone}},
    {"deletediffuse", false, false, false, -1, -1, {{8, Resource::SPECULAR}, {9, Resource::DIFFUSE}}},
    {"gbuffer_worldnormal", false, false, false, -1, -1, {kNone, kNone}},
    {"dofocusrange", false, false, false, 0, 5, {kDrawParams, kNone}},
    {"sssonly", false, false, false, -1, -1, {kBlackSource, kNone}},
    {"generatedepth", false, false, false, -1, -1, {kNone, kNone}},
    {"generatetangentnormal", false, false, false, 0, -1, {kNone, kNone}},
    {"id_draw", false, false, false, -1, 3, {{0, Resource::BUFFER1}, {1, Resource::BUFFER1}}},
    {"r2rgb", false, true, false, -1, -1, {kBlackSource, kDrawParams}},
    {"b2rgb", false, true, false, -1, -1, {kBlackSource, kDrawParams}},
    {"g2rgb", false, true, false, -1, -1, {kBlackSource, kDrawParams}},
    {"r2rgb", false, true, false, -1, -1, {kBlackSource, kDrawParams}},
    {"gbuffer_writemask", false, false, false, -1, -1, {kNone, kNone}},
    {"gbuffer_coloronly", false, false, false, -1, -1, {kDrawParams, kNone}},
    {"gbuffer_velocity", false, false, false, -1, -1, {kBlackSource, kNone}},
    {"generateworldpos", false, false, false, 0, -1, {kNone, kNone}},
};

// The holder's pixel shader index of a variant.
int32_t pixelShaderOf(int32_t variant) {
  // First match wins, and a name missing from the holder's list gives -1. The search runs while a
  // pipeline is being built, not on draws that find one ready.
  for (int32_t i = 0; i < zuToolkitResourceHolder::kPixelShaderCount; ++i)
    if (std::strcmp(zuToolkitResourceHolder::kPixelShaderNames[i], kVariants[variant].pixelShader) == 0) return i;
  return -1;
}

// Keeps the bit pattern so that an integer mask can travel in a float field. A numeric conversion
// would turn 0x800 into 2048.0f, whose bits are 0x45000000, and the mask would be lost.
float bits(uint32_t word) { return std::bit_cast<float>(word); }

// The mask goes in x and the grey value in y of param0; the empty braces zero the rest of the
// block.
zuFinalResult::PushParams channelView(uint32_t mask, float grey) {
  zuFinalResult::PushParams params{};
  params.param0[0] = bits(mask);
  params.param0[1] = grey;
  return params;
}

// Bias (0, 0, 0, 1) and scale (1, 1, 1, 0): the colour kept, alpha one.
zuFinalResult::PushParams opaqueAlpha() {
  // The first group is the bias and the second the scale. With value * scale + bias, a pixel (0.2,
  // 0.5, 0.7, 0.3) becomes (0.2, 0.5, 0.7, 1).
  return {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

// A missing target gives null instead of a crash; selectOutput() then falls back on src_ when that
// null ends up in result_.
zuTexture* attachmentOf(zuRenderBuffer* buffer, uint32_t index) { return buffer ? buffer->attachment(index) : nullptr; }

void setViewport(zuRenderStateSet* states, zuContext* context, zuRenderTargetGroup* group) {
  zuSetViewportAndScissor(states, context, 0, 0, group ? group->getViewportWidth() : 0,
                          group ? group->getViewportHeight() : 0, 0.0f, 1.0f);
}

}  // namespace

// Decides in render() whether an active capture gets the extra opaque-alpha copy. Kinds not
// listed, such as depth, normals, masks and unknown values, are presented with the alpha they
// already have.
bool zuFinalResult::isColorKind(int32_t kind) {
  switch (kind) {
  case zuVIEW_BEAUTY: case zuVIEW_ALBEDO: case zuVIEW_DIFFUSE: case zuVIEW_SPECULAR: case zuVIEW_DOFFIELD:
  case zuVIEW_AMBIENT: case zuVIEW_REFLECTION: case zuVIEW_RAWDIFFUSE: case zuVIEW_RAWSPECULAR:
  case zuVIEW_RAWAMBIENT: case zuVIEW_RAWREFLECTION: case zuVIEW_SSR: case zuVIEW_REFRACTION:
  case zuVIEW_LIGHTMAP: case zuVIEW_ALPHABLEND: case zuVIEW_EMISSIVE:
    return true;
  default:
    return false;
  }
}

zuFinalResult::zuFinalResult() = default;

zuFinalResult::~zuFinalResult() = default;

// Stores the pointers and builds nothing, so a variant that no view asks for costs nothing. The
// three objects are used on later draws and must stay alive until terminate().
bool zuFinalResult::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  device_ = device;
  stateSets_ = states;
  resHolder_ = holder;
  return true;
}

// Turns one table row into a pipeline. The caller has checked the variant's range and the stored
// pointers, and takes ownership of the result.
zuPipeline* zuFinalResult::buildPipeline(int32_t variant) {
  const VariantDesc& desc = kVariants[variant];
  zuShader* pixelShader = resHolder_->getPixelShader(pixelShaderOf(variant));
  zuRenderPass* renderPass = desc.backBuffer ? device_->getBackBufferRenderPass() : postEffectRenderPass(resHolder_);
  // Gives up before anything is created. getPipeline() does not remember the null, so the next
  // request tries again and succeeds once the shader and render pass exist.
  if (!pixelShader || !renderPass) return nullptr;
  zuPipelineCreateInfo info;
  // The common full-screen state goes in first, because the lines below replace parts of it, such
  // as the blend state.
  setupFullScreenPipeline(info, renderPass, stateSets_, pixelShader, resHolder_);
  if (desc.blended) info.setBlendState(stateSets_->getBlendState(1, false));
  if (desc.pushes) info.setPixelPushConstants(kFinalResultPushSlot, sizeof(PushParams), 0);
  if (desc.constants0 >= 0) info.setPixelConstantBuffer(0, resHolder_->getConstantBuffer(desc.constants0), false, 0);
  if (desc.constants2 >= 0) info.setPixelConstantBuffer(2, resHolder_->getConstantBuffer(desc.constants2), false, 0);
  for (const TextureBinding& binding : desc.textures) {
    zuDeviceResource* resource = nullptr;
    switch (binding.resource) {
    // This continues the loop over the bindings, not the switch, and so skips setPixelTexture(). A
    // break here would bind a null resource to slot 0.
    case Resource::NONE: continue;
    case Resource::BLACK: resource = resHolder_->getDefaultTexture(kFinalResultBlackTexture); break;
    case Resource::BUFFER0: resource = resHolder_->getBuffer(0); break;
    case Resource::BUFFER1: resource = resHolder_->getBuffer(1); break;
    case Resource::DIFFUSE: resource = attachmentOf(resHolder_->renderTarget(kFinalResultDiffuseTarget), 0); break;
    case Resource::SPECULAR: resource = attachmentOf(resHolder_->renderTarget(kFinalResultDiffuseTarget), 1); break;
    }
    info.setPixelTexture(binding.slot, resource, 0);
  }
  return device_->createGraphicsPipeline(info);
}

// Returns the cached pipeline or builds it on first use. Null means an index out of range, a pass
// not initialised or a failed build; pipelines_ keeps ownership in each case.
zuPipeline* zuFinalResult::getPipeline(int32_t variant) {
  if (variant < 0 || variant >= kVariantCount) return nullptr;
  if (pipelines_[variant]) return pipelines_[variant].get();
  if (!zuASSERT(device_ && stateSets_ && resHolder_)) return nullptr;   // not initialised
  pipelines_[variant].reset(buildPipeline(variant));
  // A successful build clears the variant's bit in reported_, which pipelinesFor() sets when it
  // logs a failure.
  if (pipelines_[variant]) reported_ &= ~(1u << variant);
  return pipelines_[variant].get();
}

// Fetches the one or two pipelines a view needs and returns true if they are all there, so that a
// two-draw view never starts with its second pipeline missing. A null view marks a call from
// render(), which has no beauty image to fall back on and gets the other message.
bool zuFinalResult::pipelinesFor(const char* view, zuPipeline** first, int32_t firstVariant, zuPipeline** second,
                                 int32_t secondVariant) {
  *first = getPipeline(firstVariant);
  if (second) *second = getPipeline(secondVariant);
  // If both are missing, the first is the one reported.
  const int32_t failed = !*first ? firstVariant : (second && !*second) ? secondVariant : -1;
  if (failed < 0) return true;
  // One bit per variant keeps a failure from being logged on each frame. Views that share a
  // variant share the bit, so the message names the view that failed first.
  if (!(reported_ & (1u << failed))) {
    reported_ |= 1u << failed;
    if (view)
      zuLogError("<DEBUG_ASSERT> pipeline (%s.pso) not built: the \"%s\" view shows the beauty image",
                 kVariants[failed].pixelShader, view);
    else
      zuLogError("<DEBUG_ASSERT> pipeline (%s.pso) not built: nothing drawn", kVariants[failed].pixelShader);
  }
  return false;
}

// Flips current_ between 0 and 1 (1 - 0 = 1, 1 - 1 = 0) and returns the entry now current, leaving
// the other one, with the previous draw's image, free to be read.
zuRenderBuffer* zuFinalResult::step() {
  zuDoubleBuffer* buffers = resHolder_->getDoubleBuffer(0);
  buffers->current_ = 1 - buffers->current_;
  return buffers->buffers_[buffers->current_].get();
}

// Steps first and then draws, so the caller must have bound the pipeline's inputs, and called
// update() if it changed them, beforehand. result_ then points at the fresh image, ready to be the
// next draw's source.
void zuFinalResult::drawIntoNextEntry(zuContext* context, zuPipeline* pipeline, bool clear) {
  zuRenderBuffer* target = step();
  if (clear) {
    zvkClearValue black{};
    black.color[3] = 1.0f;
    context->clearRenderTarget(target->renderTargetGroup(), 0, black, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
  }
  context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
  drawFullScreen(context, pipeline);
  context->endRenderPass();
  result_ = target->attachment(0);
}

// The size and offset match the range that buildPipeline() declares, and it declares one just for
// variants whose row has pushes set.
void zuFinalResult::push(zuContext* context, zuPipeline* pipeline, const PushParams& params) {
  context->pushConstants(
      {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kFinalResultPixelStageMask, 0, sizeof(PushParams), &params});
}

// Starts from src_ and replaces result_ when the view can be produced, so an early return, a
// missing pipeline or an unknown kind shows the finished image. Returns null if src_ itself is
// null.
zuTexture* zuFinalResult::selectOutput(zuDevice* device, zuContext* context, int32_t kind) {
  result_ = src_.get();
  if (!zuASSERT(src_)) return result_;
  zuDoubleBuffer* buffers = resHolder_ ? resHolder_->getDoubleBuffer(0) : nullptr;
  if (!zuASSERT(buffers)) return result_;
  // Each call starts from entry 0, so the first draw lands in entry 1 and a second one in entry 0,
  // whatever the last frame did.
  buffers->current_ = 0;
  setViewport(stateSets_, context, buffers->buffers_[0]->renderTargetGroup());

  const char* view = zuViewKindName(kind);
  zuPipeline* pipeline = nullptr;
  zuPipeline* second = nullptr;
  // A view with one draw of its own variant after rebinding its inputs.
  auto drawView = [&](int32_t variant, auto bind) {
    // Returning here leaves result_ at src_. The bind step runs after this check, so it can use
    // the pipeline without testing it.
    if (!pipelinesFor(view, &pipeline, variant)) return;
    bind(pipeline);
    pipeline->update(device);
    drawIntoNextEntry(context, pipeline, false);
  };
  auto channelViewOf = [&](int32_t variant, zuTexture* source, uint32_t mask, float grey) {
    drawView(variant, [&](zuPipeline* p) {
      push(context, p, channelView(mask, grey));
      p->setPixelTexture(kSourceSlot, source, 0);
      p->setPixelTexture(kFinalResultDrawParameterSlot, drawParameter_, 0);
    });
  };
  // The lit diffuse image in a cleared entry: the first draw of the lighting views.
  auto litDiffuse = [&]() {
    // Uses the pipeline variable captured by reference, so pipelinesFor() must have put
    // LIT_DIFFUSE in it before this is called.
    drawIntoNextEntry(context, pipeline, true);
    return result_;
  };

  switch (kind) {
  // The views down to the parameter pack already exist as textures and are shown without a draw;
  // any of these pointers may be null, which the check after the switch handles.
  case zuVIEW_DIFFUSE: result_ = attachmentOf(resHolder_->renderTarget(kFinalResultDiffuseTarget), 0); break;
  case zuVIEW_SSR: result_ = ssrResult_; break;
  case zuVIEW_LIGHTMAP: result_ = attachmentOf(resHolder_->renderTarget(0), 4); break;
  case zuVIEW_PARAMPACK: result_ = resHolder_->getDefaultTexture(kGBufferSurfaceTexture); break;
  case zuVIEW_ALBEDO:
    drawView(OPAQUE_ALPHA_COPY, [&](zuPipeline* p) {
      push(context, p, opaqueAlpha());
      p->setPixelTexture(kSourceSlot, attachmentOf(resHolder_->renderTarget(0), 0), 0);
    });
    break;
  case zuVIEW_WORLDNORMAL: drawView(WORLD_NORMAL, [](zuPipeline*) {}); break;
  case zuVIEW_DEPTH: drawView(DEPTH, [](zuPipeline*) {}); break;
  case zuVIEW_TANGENTSPACENORMAL: drawView(VIEW_NORMAL, [](zuPipeline*) {}); break;
  case zuVIEW_WORLDPOS: drawView(WORLD_POSITION, [](zuPipeline*) {}); break;
  case zuVIEW_GBUFFERMASK: drawView(LIGHT_MASK, [](zuPipeline*) {}); break;
  case zuVIEW_COLORONLYMASK: drawView(COLOR_ONLY_MASK, [](zuPipeline*) {}); break;
  case zuVIEW_SSAO:
    channelViewOf(FLAGGED_RED, attachmentOf(resHolder_->renderTarget(kSsaoTarget), 0), 0x800u, 1.0f);
    break;
  case zuVIEW_SSS:
    drawView(SUBSURFACE, [&](zuPipeline* p) { p->setPixelTexture(kSourceSlot, src_.get(), 0); });
    break;
  case zuVIEW_VELOCITY:
    drawView(VELOCITY, [&](zuPipeline* p) { p->setPixelTexture(kSourceSlot, velocity_, 0); });
    break;
  case zuVIEW_DOFFIELD:
    if (!zuASSERT(drawParameter_)) break;
    drawView(FOCUS_FIELD, [&](zuPipeline* p) { p->setPixelTexture(kFinalResultDrawParameterSlot, drawParameter_, 0); });
    break;
  case zuVIEW_ID:
    drawView(OBJECT_ID, [&](zuPipeline* p) {
      p->setPixelTexture(0, drawIds_, 1);
      p->setPixelTexture(1, drawColors_, 1);
    });
    break;
  case zuVIEW_DLIGHTSHADOW:
  case zuVIEW_SHADOW:
  case zuVIEW_STATICSHADOW:
    channelViewOf(SHADOW_RED, attachmentOf(resHolder_->renderTarget(kFinalResultShadowTarget), 0), 0xFFFFFFFFu, 1.0f);
    break;
  case zuVIEW_METALLIC:
    // Metallic, roughness and static occlusion read one surface texture and differ in the channel
    // their variant shows: blue, green and red.
    channelViewOf(BLUE_CHANNEL, resHolder_->getDefaultTexture(kGBufferSurfaceTexture), 0xFFFFFFFFu, 0.0f);
    break;
  case zuVIEW_ROUGHNESS:
    channelViewOf(GREEN_CHANNEL, resHolder_->getDefaultTexture(kGBufferSurfaceTexture), 0xFFFFFFFFu, 0.0f);
    break;
  case zuVIEW_STATICAO:
    channelViewOf(RED_CHANNEL, resHolder_->getDefaultTexture(kGBufferSurfaceTexture), 0xFFFFFFFFu, 1.0f);
    break;
  case zuVIEW_RAWDIFFUSE:
    if (pipelinesFor(view, &pipeline, LIT_DIFFUSE)) litDiffuse();
    break;
  case zuVIEW_SPECULAR:
  case zuVIEW_REFLECTION:
  case zuVIEW_RAWSPECULAR:
  case zuVIEW_RAWREFLECTION:
    if (!pipelinesFor(view, &pipeline, LIT_DIFFUSE, &second, DIFFUSE_REMOVAL)) break;
    // The argument runs the first draw, into entry 1, and hands its image straight to slot 9. The
    // second draw then writes entry 0 and does not read its own target.
    second->setPixelTexture(9, litDiffuse(), 0);
    second->update(device);
    drawIntoNextEntry(context, second, false);
    break;
  case zuVIEW_AMBIENT:
  case zuVIEW_RAWAMBIENT:
    if (!pipelinesFor(view, &pipeline, LIT_DIFFUSE, &second, COLOR_ONLY_REMOVAL)) break;
    // The same two-step chain as above, with the lit diffuse image as the source and the draw
    // parameters rebound beside it.
    second->setPixelTexture(kSourceSlot, litDiffuse(), 0);
    second->setPixelTexture(kFinalResultDrawParameterSlot, drawParameter_, 0);
    second->update(device);
    drawIntoNextEntry(context, second, false);
    break;
  // The braces limit the profile and marker scopes to this case; without them the jump to default
  // would cross their initialisation, which C++ rejects.
  case zuVIEW_EMISSIVE: {
    zuGpuProfileScope scope(context, "Emissive");
    zuDebugMarkerScope marker(context, "Emissive");
    if (!pipelinesFor(view, &pipeline, COVERAGE_COPY, &second, BLENDED_COPY)) break;
    pipeline->setPixelTexture(kSourceSlot, attachmentOf(resHolder_->renderTarget(kEmissiveTarget), 0), 0);
    pipeline->update(device);
    drawIntoNextEntry(context, pipeline, false);
    second->setPixelTexture(kSourceSlot, result_, 0);
    second->update(device);
    // Blending mixes with what the target already holds, so this entry is cleared to opaque black
    // first. The copy before it does not blend and skips the clear.
    drawIntoNextEntry(context, second, true);
    break;
  }
  default:   // "beauty", "refraction", the capture set, "alphablend", "sraaedge" and unknown kinds
    break;
  }
  // An input the pass did not give (no reflection result, say) shows the finished image, never a
  // texture left bound from before.
  if (!zuDEBUG_ASSERT(result_)) result_ = src_.get();
  return result_;
}

// Without src_ or a destination it stops after the selection, leaving result_ set and presented_
// as it was.
void zuFinalResult::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  selectOutput(device, context, outputKind_);
  if (!src_ || !zuASSERT(destination)) return;
  zuRenderTargetGroup* group = destination->renderTargetGroup();
  // selectOutput() set the viewport to the size of the double buffer, so it has to be set again
  // for the destination.
  setViewport(stateSets_, context, group);

  if (captureActive_ && isColorKind(outputKind_)) {
    zuPipeline* opaque = nullptr;
    if (pipelinesFor(nullptr, &opaque, OPAQUE_ALPHA_COPY)) {
      push(context, opaque, opaqueAlpha());
      // The target is never the texture being read.
      zuRenderBuffer* target = step();
      // For the beauty view current_ is 0 and the first step gives entry 1. If src_ is that very
      // texture, the second step moves on to entry 0.
      if (target->attachment(0) == result_) target = step();
      opaque->setPixelTexture(kSourceSlot, result_, 0);
      opaque->update(device);
      context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
      drawFullScreen(context, opaque);
      context->endRenderPass();
      result_ = target->attachment(0);
    }
  }

  // Recorded now because result_ is about to change its meaning: after the copy it names the
  // destination's colour attachment, or null without a target group.
  presented_ = result_;
  zuPipeline* output = nullptr;
  if (pipelinesFor(nullptr, &output, OUTPUT_COPY)) {
    output->setPixelTexture(kSourceSlot, result_, 0);
    output->update(device);
    context->beginRenderPass(destination->renderPass(), 0, nullptr, false);
    drawFullScreen(context, output);
    context->endRenderPass();
  }
  result_ = group ? group->colorAttachment(0) : nullptr;
}

// Drops the pipelines and the borrowed pointers. After this getPipeline() refuses to build until
// initialize() is called again.
void zuFinalResult::terminate() {
  for (auto& pipeline : pipelines_) pipeline.reset();   // each goes to the releaser
  reported_ = 0;
  setSrc(nullptr);
  drawIds_ = nullptr;
  drawColors_ = nullptr;
  drawParameter_ = nullptr;
  velocity_ = nullptr;
  ssrResult_ = nullptr;
  result_ = nullptr;
  presented_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  device_ = nullptr;
}
