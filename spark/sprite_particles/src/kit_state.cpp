/*
 * Keeps one process-wide record of the set-up, the stored render views and the drawing counts, and
 * answers the rest of the kit from it. openKitState resets and opens the record, and closeKitState
 * runs the drawing's teardown and empties it again. In between, beginFrameStatistics sets the past
 * frame's counts aside, noteFrameDrawing marks that the new ones are live, and the add functions
 * fill them. The state has no lock, so its callers have to share one thread.
 */
#include "spark/sprite_particles/src/kit_state_core.h"

#include <algorithm>
#include <cstring>

namespace sprite_particles {
namespace {

struct KitDrawState {
  bool open = false;
  InitializeParameter parameter;
  RenderView views[kRenderGroupCount];
  bool viewStored[kRenderGroupCount] = {};
  DrawTeardown drawTeardown = nullptr;
  Statistics statistics;
  Statistics lastFrame;     // its draw rows, counts and sprite memory use
  bool frameDrawing = false;
  PeakStatistics peaks;
  // These totals are 64-bit so that a frame's sum cannot wrap; they are cut to 32 bits only when
  // compared with the peaks.
  uint64_t frameDrawCalls = 0;
  uint64_t framePrimitives = 0;
};

// A function-local static is built at first use, so callers do not depend on the order in which
// source files initialise their globals.
KitDrawState& drawState() {
  static KitDrawState state;
  return state;
}

uint32_t saturate32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// Adds in 64 bits and stops at the top: 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF instead of wrapping
// to 0x10.
void addSaturating(uint32_t& cell, uint32_t amount) { cell = saturate32(static_cast<uint64_t>(cell) + amount); }

}  // namespace

void openKitState(const InitializeParameter& parameter) {
  KitDrawState& state = drawState();
  state = KitDrawState{};
  state.open = true;
  state.parameter = parameter;
}

void closeKitState() {
  KitDrawState& state = drawState();
  if (state.drawTeardown != nullptr) {
    // Forgotten before it is called, so a nested close cannot run it twice. The state is still
    // open here, so kitDevice answers the device while the drawing releases its objects.
    DrawTeardown teardown = state.drawTeardown;
    state.drawTeardown = nullptr;
    teardown();
  }
  state = KitDrawState{};
}

const InitializeParameter* kitParameter() { return drawState().open ? &drawState().parameter : nullptr; }

Device* kitDevice() { return drawState().open ? drawState().parameter.device : nullptr; }

void storeRenderView(int32_t group, const RenderRecord& record) {
  KitDrawState& state = drawState();
  if (!state.open || group < 0 || group >= kRenderGroupCount) {
    return;
  }
  RenderView& view = state.views[group];
  view.record = record;
  // Returns the address to put in the record, or null when the host gave no matrix. The copy is
  // zeroed in that case so that no earlier view's values remain.
  auto copyMatrix = [](const float* from, float* to) -> const float* {
    if (from == nullptr) {
      std::fill(to, to + 16, 0.0f);
      return nullptr;
    }
    std::memcpy(to, from, 16 * sizeof(float));
    return to;
  };
  // The record assignment above brought the host's own pointers along; these lines redirect them
  // into this view. A RenderView copied elsewhere would still point at the matrices stored here.
  view.record.viewMatrix = copyMatrix(record.viewMatrix, view.viewMatrix);
  view.record.projectionMatrix = copyMatrix(record.projectionMatrix, view.projectionMatrix);
  view.record.thirdMatrix = copyMatrix(record.thirdMatrix, view.thirdMatrix);
  state.viewStored[group] = true;
}

const RenderView* currentRenderView(int32_t group) {
  const KitDrawState& state = drawState();
  if (!state.open || group < 0 || group >= kRenderGroupCount || !state.viewStored[group]) {
    return nullptr;
  }
  return &state.views[group];
}

void setDrawTeardown(DrawTeardown teardown) {
  if (drawState().open) {
    drawState().drawTeardown = teardown;
  }
}

Statistics& kitStatistics() { return drawState().statistics; }

PeakStatistics& kitPeaks() { return drawState().peaks; }

void beginFrameStatistics() {
  KitDrawState& state = drawState();
  Statistics& statistics = state.statistics;
  // Has to come before the clearing below, since copyFrameDrawStatistics answers from this copy
  // until noteFrameDrawing is called.
  state.lastFrame = statistics;
  state.frameDrawing = false;
  std::memset(statistics.drawPrimitiveCount, 0, sizeof(statistics.drawPrimitiveCount));
  std::memset(statistics.drawCallCount, 0, sizeof(statistics.drawCallCount));
  std::memset(statistics.drawCommandUseSize, 0, sizeof(statistics.drawCommandUseSize));
  statistics.drawRequestCount = 0;
  statistics.drawCount = 0;
  state.frameDrawCalls = 0;
  state.framePrimitives = 0;
}

void noteFrameDrawing() { drawState().frameDrawing = true; }

void copyFrameDrawStatistics(Statistics* out) {
  const KitDrawState& state = drawState();
  // The flag decides, not the counts: a frame that began drawing but found nothing answers its own
  // zeros.
  const Statistics& source = state.frameDrawing ? state.statistics : state.lastFrame;
  std::memcpy(out->drawPrimitiveCount, source.drawPrimitiveCount, sizeof(out->drawPrimitiveCount));
  std::memcpy(out->drawCallCount, source.drawCallCount, sizeof(out->drawCallCount));
  std::memcpy(out->drawCommandUseSize, source.drawCommandUseSize, sizeof(out->drawCommandUseSize));
  out->drawRequestCount = source.drawRequestCount;
  out->drawCount = source.drawCount;
  out->vertexMemoryUseBytes = source.vertexMemoryUseBytes;
  out->indexMemoryUseBytes = source.indexMemoryUseBytes;
}

void addDrawStatistics(int32_t row, int32_t layer, uint32_t primitives, uint32_t drawCalls, uint32_t commandBytes) {
  KitDrawState& state = drawState();
  // The limits match the eight rows of sixteen layers indexed below, so a bad row or layer never
  // reaches the arrays.
  if (!state.open || row < 0 || row >= 8 || layer < 0 || layer >= 16) {
    return;
  }
  Statistics& statistics = state.statistics;
  addSaturating(statistics.drawPrimitiveCount[row][layer], primitives);
  addSaturating(statistics.drawCallCount[row][layer], drawCalls);
  addSaturating(statistics.drawCommandUseSize[row][layer], commandBytes);
  state.frameDrawCalls += drawCalls;
  state.framePrimitives += primitives;
  // The peak follows the sum over all rows and layers: 3 calls in one layer and 4 in another make
  // 7, though neither cell exceeds 4.
  state.peaks.drawCallMaxCount = std::max(state.peaks.drawCallMaxCount, saturate32(state.frameDrawCalls));
  state.peaks.drawPrimitiveMaxCount = std::max(state.peaks.drawPrimitiveMaxCount, saturate32(state.framePrimitives));
}

void addDrawRequests(uint32_t requests, uint32_t draws) {
  KitDrawState& state = drawState();
  if (!state.open) {
    return;
  }
  addSaturating(state.statistics.drawRequestCount, requests);
  addSaturating(state.statistics.drawCount, draws);
}

void setDrawMemoryUse(uint32_t vertexBytes, uint32_t indexBytes) {
  KitDrawState& state = drawState();
  if (!state.open) {
    return;
  }
  Statistics& statistics = state.statistics;
  // Current use is replaced, not summed, so the caller passes totals; the two maxima only rise
  // until the state is reset.
  statistics.vertexMemoryUseBytes = vertexBytes;
  statistics.indexMemoryUseBytes = indexBytes;
  statistics.maxVertexMemoryUseBytes = std::max(statistics.maxVertexMemoryUseBytes, vertexBytes);
  statistics.maxIndexMemoryUseBytes = std::max(statistics.maxIndexMemoryUseBytes, indexBytes);
}

}  // namespace sprite_particles
