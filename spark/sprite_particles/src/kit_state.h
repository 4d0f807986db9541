#pragma once

// What the kit's drawing reads of the kit's set-up and writes into its frame statistics. The kit's
// core owns this state (initialize fills it, finalize clears it); the drawing's setUpRender stores
// each render view here and drawGroups adds what it drew. Everything here runs on the host's render
// thread.

#include <cstdint>

#include "sprite_particles/kit.h"

namespace sprite_particles {

// The set-up the host gave initialize; null outside set-up.
const InitializeParameter* kitParameter();
// The host's device; null outside set-up.
Device* kitDevice();

// A render view as setUpRender received it, with its matrices copied (the record's matrix pointers
// point into the copies; thirdMatrix stays null when the host gave none).
struct RenderView {
  RenderRecord record;
  float viewMatrix[16] = {};
  float projectionMatrix[16] = {};
  float thirdMatrix[16] = {};
};
constexpr int32_t kRenderGroupCount = 3;
// Keeps a copy of the view of `group` (0-2; other groups are ignored) until the next one.
void storeRenderView(int32_t group, const RenderRecord& record);
// The last view stored for `group` since initialize; null when none or outside 0-2.
const RenderView* currentRenderView(int32_t group);

// Called once by finalize before the device is let go, so the drawing can release what it made
// through the device. Set again after each initialize (finalize forgets it); null clears it.
using DrawTeardown = void (*)();
void setDrawTeardown(DrawTeardown teardown);

// --- the draw rows of the frame's statistics ---
// The counts start at zero with every update (a frame's draws follow its update). getStatistics
// answers them once the frame has begun drawing (noteFrameDrawing), and the last frame's until then:
// the host's draws replay after its update, so a host that reads between the two sees the last
// drawn frame, not an empty one. Rows 0-7 (the kit's kinds of draw), layers 0-15;
// other rows or layers are ignored. The peaks follow the frame's totals.
void addDrawStatistics(int32_t row, int32_t layer, uint32_t primitives, uint32_t drawCalls, uint32_t commandBytes);
// The frame has begun drawing (a drawGroups call, whatever it finds to draw).
void noteFrameDrawing();
// drawRequestCount and drawCount.
void addDrawRequests(uint32_t requests, uint32_t draws);
// The sprite vertex and index bytes the frame used (their peaks are kept).
void setDrawMemoryUse(uint32_t vertexBytes, uint32_t indexBytes);

}  // namespace sprite_particles
