// The kit calls of the drawing: setUpRender keeps each group's view, drawGroups draws the current
// view's batches of the asked layers and adds what it drew to the frame's statistics.

#include <algorithm>
#include <memory>
#include <vector>

#include "spark/sprite_particles/src/draw.h"
#include "spark/sprite_particles/src/kit_state.h"
#include "spark/sprite_particles/src/kit_state_core.h"
#include "spark/sprite_particles/src/sprite_batch.h"
#include "sprite_particles/kit.h"

namespace sprite_particles {

namespace {

struct KitDrawing {
  std::unique_ptr<SpriteRenderer> renderer;
  int32_t group = 0;  // the view of the last setUpRender
  std::vector<SpriteBatch> batches;
};

KitDrawing& kitDrawing() {
  static KitDrawing drawing;
  return drawing;
}

// Run by finalize before the device goes: the drawing's buffers and shaders go back to it.
void tearDownKitDrawing() {
  KitDrawing& d = kitDrawing();
  d.renderer.reset();
  d.group = 0;
  d.batches = {};
}

}  // namespace

void setUpRender(int32_t group, const RenderRecord& record) {
  if (!kitDevice() || group < 0 || group >= kRenderGroupCount) return;
  storeRenderView(group, record);
  kitDrawing().group = group;
}

void drawGroups(uint16_t layerMask, int32_t /*argument*/) {
  Device* device = kitDevice();
  KitDrawing& d = kitDrawing();
  const RenderView* view = currentRenderView(d.group);
  if (!device) return;
  noteFrameDrawing();
  if (!view || layerMask == 0) return;
  if (!d.renderer) {
    d.renderer = std::make_unique<SpriteRenderer>(*device, spriteRendererLimits(*kitParameter()));
    setDrawTeardown(tearDownKitDrawing);
  }
  d.batches.clear();
  forEachSpriteBatch(d.group, layerMask, [&](const SpriteBatch& batch) { d.batches.push_back(batch); });
  // The frame's vertex and index use: what this call draws added to the frame's earlier calls (the
  // request count goes back to 0 with each update, so a frame that has drawn nothing yet uses none).
  const Statistics& frame = kitStatistics();
  const bool firstOfFrame = frame.drawRequestCount == 0;
  if (d.batches.empty()) {
    if (firstOfFrame) setDrawMemoryUse(0, 0);
    return;
  }

  // The view's shading as it is now: the host sets the light listener's colours for the view just
  // before it asks for its draw, and answers fog through the kit's host pointer.
  ViewShading shading;
  const InitializeParameter* parameter = kitParameter();
  if (LightListener* listener = parameter ? parameter->lightListener : nullptr) {
    float light[3] = {1.0f, 1.0f, 1.0f};
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    listener->lightColor(light);
    listener->ambientColor(ambient);
    for (int c = 0; c < 3; ++c) shading.tint[c] = std::clamp(light[c] + ambient[c], 0.0f, 1.0f);
  }
  if (parameter) shading.fog = reinterpret_cast<FogQuery>(parameter->hostPointer);
  const DrawPassResult result = d.renderer->draw(view->record, d.batches, shading);
  for (const DrawCallRecord& draw : result.draws) {
    addDrawStatistics(static_cast<int32_t>(draw.row), draw.layer, draw.primitives, 1, draw.commandBytes);
  }
  const uint32_t vertexBytes = (firstOfFrame ? 0 : frame.vertexMemoryUseBytes) + result.vertexBytes;
  const uint32_t indexBytes = (firstOfFrame ? 0 : frame.indexMemoryUseBytes) + result.indexBytes;
  addDrawRequests(result.batches, static_cast<uint32_t>(result.draws.size()));
  setDrawMemoryUse(vertexBytes, indexBytes);
}

}  // namespace sprite_particles
