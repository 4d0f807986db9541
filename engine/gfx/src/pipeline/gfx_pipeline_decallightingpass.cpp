// The one-shot decal lighting pass and the light manager's use of it: each one-shot decal entry of the
// frame registers the draws of the models it names, then one render walks them in three phases per
// sub-pass, and the registrations are given back before the next entry.

#include "zu/gfx/decallightingpass.h"

#include <cstring>

#include "zu/foundation/array.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/texture.h"

namespace {

constexpr int32_t kFallbackTexture = 0;   // the scene holder's opaque black
constexpr int32_t kDecalDepthTarget = 0;  // the scene holder's decal-light depth target
// The first of four slots: an entry's textures go to 8 through 11.
constexpr uint32_t kDecalTextureSlot = 8;
constexpr int32_t kLinearSampler = 1;

}  // namespace

zuDecalLightingPass::~zuDecalLightingPass() { constantBuffer_ = nullptr; }

void zuDecalLightingPass::execute(zuDevice*, zuJobGroup*) { render(); }

void zuDecalLightingPass::setConstantBuffer(zuConstantBuffer* buffer) {
  if (buffer == constantBuffer_.get()) return;
  constantBuffer_ = zuGrab<zuConstantBuffer>(buffer);
}

void zuDecalLightingPass::releaseItems() {
  while (activeList_) {
    zuDrawRegistration* r = activeList_;
    // The next pointer is read before the registration goes back to the pool, which may reuse its
    // memory.
    activeList_ = r->next;
    pool_.free(r);
  }
}

void zuDecalLightingPass::render() {
  zuDrawContext* context = renderContext_;
  if (!context || !entry_) return;
  // The two arrays run in parallel: pipelines[i] is what selected[i] reported during setup. They
  // must be cleared and filled together.
  zuArray<zuDrawRegistration*, int(kSelectionCapacity)> selected;
  zuArray<zuPipeline*, int(kSelectionCapacity)> pipelines;
  zuTexture* fallback = sceneResources_ ? sceneResources_->getDefaultTexture(kFallbackTexture) : nullptr;
  // The loop overwrites the context's sub-pass number, so the caller's value is kept here and put
  // back at the end.
  const int32_t subPass = context->decalSubPass;
  zuContext* recording = context->context;

  for (int32_t a = 0; a < subPassCount_; ++a) {
    selected.clear();
    pipelines.clear();
    context->decalSubPass = a;
    for (zuDrawRegistration* r = activeList_; r; r = r->next) {
      // Phase, result and parameters are set again before each callback, because all callbacks
      // share this one context.
      context->drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_SETUP;
      // Cleared so that a draw which reports no pipeline is left out, rather than selected with
      // the pipeline of the draw before it.
      context->decalPipelineOut = nullptr;
      std::memcpy(context->decalData, entry_->params, sizeof context->decalData);
      r->callback(context, r);
      if (context->decalPipelineOut) {
        selected.push_back(r);
        pipelines.push_back(context->decalPipelineOut);
      }
    }
    if (selected.empty()) continue;

    // The decal's depth seen from its projection.
    zuRenderBuffer* depth = sceneResources_ ? sceneResources_->getRenderTarget(kDecalDepthTarget) : nullptr;
    // Without a recording context or a depth target only the depth phase is skipped; the selected
    // draws still run below.
    if (recording && depth) {
      // The first value clears the colour attachment to 1, the second clears the depth to 1, the
      // far end.
      const zvkClearValue clear[2] = {{{1.0f, 0.0f, 0.0f, 0.0f}}, {.depthStencil = {1.0f, 0}}};
      recording->beginRenderPass(depth->currentRenderPass(), 2, clear, false);
      zuTexture* first = depth->attachment(0);
      // The size of the first attachment is preferred; the target's own viewport size serves when
      // it has none.
      const uint32_t width = first ? first->desc2D().width : depth->getViewportWidth();
      const uint32_t height = first ? first->desc2D().height : depth->getViewportHeight();
      recording->setViewport({0, 0, width, height, 0.0f, 1.0f});
      const zvkRect2D scissor{0, 0, width, height};
      recording->setScissors(1, &scissor);
      for (zuDrawRegistration* r : selected) {
        context->drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS;
        r->callback(context, r);
      }
      recording->endRenderPass();
    }

    // Each draw begins and ends its own render pass on its decal textures.
    for (size_t i = 0; i < selected.size(); ++i) {
      zuPipeline* pipeline = pipelines[i];
      // Constants and textures are set right before the draw that uses them, since several
      // registrations may report the same pipeline and a later one would overwrite earlier
      // settings. A missing texture is replaced by the fallback.
      pipeline->setVertexConstantBuffer(0, constantBuffer_.get(), false, 0);
      pipeline->setPixelConstantBuffer(0, constantBuffer_.get(), false, 0);
      for (uint32_t t = 0; t < 4; ++t)
        pipeline->setPixelTexture(kDecalTextureSlot + t, entry_->textures[t] ? entry_->textures[t] : fallback,
                                  kLinearSampler);
      context->drawMode = zuPHASE_RENDER_TO_DECALTEXTURE_DRAW;
      selected[i]->callback(context, selected[i]);
    }
  }
  context->decalSubPass = subPass;
}

// ---- The light manager's side ---------------------------------------------------------------------------

void zuLightManager::renderOneShotDecalLights(zuDrawContext& drawContext, zuSceneCommonResourceHolder* holder,
                                              zuConstantBuffer* frameConstants) {
  zuDecalLightingPass* pass = decalLightingPass_.get();
  if (!pass) return;
  pass->setRenderContext(&drawContext);
  pass->setConstantBuffer(frameConstants);
  pass->setSceneResources(holder);
  for (int32_t i = 0; i < decalCount_; ++i) {
    const DecalEntry& e = decals_[size_t(i)];
    // Entries that are not one-shot are drawn by renderDecalLights instead. A one-shot entry
    // without models has nothing to draw into.
    if (!e.oneShot || e.models.empty()) continue;
    // One sub-pass is enough while each model uses the common decal texture. A single model that
    // does not raises the count to 3 for the whole entry, so with one model of each kind the draws
    // of both are offered sub-passes 0, 1 and 2, and setup decides which of them take part.
    int32_t subPasses = 1;
    for (void* m : e.models) {
      auto* model = static_cast<zu::gfx::scene::zuModel*>(m);
      if (!model) continue;
      if (model->getUseCommonDecalTexture()) {
        model->registerDrawsOfLod(pass, 0);
      } else {
        model->registerDraws(pass);
        subPasses = 3;
      }
    }
    pass->setSubPassCount(subPasses);
    // The pass keeps only a pointer into decals_, so the list must not grow before the render is
    // done.
    pass->setEntry(&e);
    pass->render();
    // Left in the list, these registrations would be drawn again with the next entry's parameters
    // and textures.
    pass->releaseItems();
  }
  // Entries are refilled in later frames, so the pass must not hold on to the last one.
  pass->setEntry(nullptr);
}
