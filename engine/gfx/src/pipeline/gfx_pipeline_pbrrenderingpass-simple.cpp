// The light-weight frame (render mode 1): the scene's queues drawn straight into the temporary main
// buffer inside one render pass, every item shading itself (draw mode 15). No G-buffer, deferred
// lighting, shadow maps, ambient occlusion, reflections, post effects or tone mapping; the per-frame
// data buffers, the post-effect block, the light manager and the render path's history are left as
// the last full frame left them.

#include <cstring>

#include "zu/fx/spfx.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/shadowcascades.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

struct SimpleStepScope {
  SimpleStepScope(zuContext* context, const char* name) : scope(context, name), marker(context, name) {}
  zuGpuProfileScope scope;
  zuDebugMarkerScope marker;
};

// What an empty light-weight frame shows.
constexpr zvkClearValue kBackground{{0.2f, 0.2f, 0.25f, 1.0f}};

}  // namespace

void zuPBRRenderingPass::renderSimple_(zuDevice* device, zuJobGroup*) {
  zuPBRRenderPath* path = currentPath_();
  if (!path || !toolkitResources_) return;
  zuContext* frame = device->getBackBufferContext();
  SimpleStepScope frameScope(frame, "zuPBRRenderingPass::renderSimple_()");

  currMainContextIndex_ = 0;
  zuSetViewportAndScissor(&renderStates_, frame, 0, 0, width_, height_, 0.0f, 1.0f);

  // The draw context: no per-frame data arrays (only the draw records' reserved first record counted),
  // no forward, forward-alpha or shadow queues.
  zuDrawContext drawContext;
  beginFrameDrawContext_(drawContext, device, frame);
  drawContext.lightweightConstants = true;   // the items upload the light-weight material block
  drawContext.mainQueueSet = queueSet(4);
  drawContext.colorOnlyQueue = queue(11);
  drawContext.skyQueue = queue(5);
  drawContext.transparentQueue = queue(6);
  drawContext.transparentLateQueue = queue(7);
  drawContext.indirectQueue = queue(12);
  drawContext.decalClearQueue = queue(13);
  setupFrameView_(drawContext, path->views_[currentView_]);

  // The cascades are set up (this path renders no shadow map).
  zuConstantBufferShadow shadowBlock;
  std::memcpy(&shadowBlock, shadowBlock_, sizeof shadowBlock);
  setupShadowCascades_(drawContext, &shadowBlock, shadowSwitchA_ && shadowSwitchB_);
  std::memcpy(shadowBlock_, &shadowBlock, sizeof shadowBlock);

  gatherDrawItems_(drawContext);
  queueSet(4)->sortAll();
  for (int32_t entry : {5, 6, 7, 11}) queue(entry)->sort();

  drawContext.mainQueueSet = nullptr;
  drawContext.skyQueue = nullptr;
  drawContext.indirectQueue = nullptr;
  drawContext.early = 0;
  drawPreparationQueue_(drawContext, frame);

  {
    SimpleStepScope scope(frame, "LightweightDraw()");
    drawContext.drawMode = zuPHASE_RENDER_LIGHTWEIGHT;
    drawContext.drawCount = 0;
    drawContext.totalIndices = 0;
    const zvkClearValue clearValues[2] = {kBackground, {.depthStencil = {1.0f, 0}}};
    frame->beginRenderPass(tmpMainClearPass_.get(), 2, clearValues, false);
    queueSet(4)->drawAll(&drawContext, true);
    queue(11)->draw(&drawContext, true);
    queue(5)->draw(&drawContext, true);
    queue(6)->draw(&drawContext, true);
    updateEffectFromView();
    {
      SimpleStepScope vfx(frame, "vfx");
      // Inside the open pass, with no scene colour or depth: the defaults are bound.
      for (int32_t phase : {0, 1})
        if (zu::fx::spfx::hasVisibleEffects(phase)) recordEffects_(phase, tmpMainClearPass_.get(), nullptr, nullptr);
    }
    queue(7)->draw(&drawContext, true);
    frame->endRenderPass();
    frameStatistics_[4] += drawContext.drawCount;
    frameStatistics_[5] += uint32_t(drawContext.totalIndices);
  }

  // Every queue empties, those this path never draws (forward, forward alpha, shadows) as well, so no
  // item outlives the frame it was gathered in.
  emptyQueues_();
}
