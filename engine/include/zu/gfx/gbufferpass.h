#pragma once

// The G-buffer step of a frame: every opaque item of the G-buffer queue set recorded by eight jobs on
// their own secondary contexts (four over the static sub-queues, four over the dynamic ones), each
// with its own copy of the draw context, then replayed inside one render pass on the frame context,
// which clears the five colour targets and depth by its load operation.

#include <cstdint>

#include "zu/gfx/drawcontext.h"
#include "zu/zvk/zvk.h"

class zuContext;
class zuJobGroup;
class zuRenderBuffer;
class zuRenderQueueSet;

struct zuGBufferStep {
  zuDrawContext* drawContext = nullptr;   // the frame's: left in draw mode 7, its first item array cleared
  zuRenderQueueSet* queues = nullptr;     // read, not emptied
  zuRenderBuffer* target = nullptr;       // five colour targets and depth
  zuContext* frameContext = nullptr;      // recording a primary buffer, outside a render pass
  zuContext* jobContexts[kGBufferJobCount] = {};   // secondary contexts, one a job
  zuJobGroup* jobs = nullptr;             // the jobs run on its manager's workers
};

struct zuGBufferStatistics {
  uint64_t items = 0;       // the jobs' item counters
  uint64_t secondary = 0;   // their second counters
  uint32_t executed = 0;    // command buffers replayed
};

// The clear values of the six attachments: albedo and flags, normal (0, 0, 1, 127/255), AO, roughness,
// metallic and static shadow (1, 0, 0, 1), draw index, linear depth (1, 1, 1, 1), then depth 1 and
// stencil 0.
inline constexpr uint32_t kGBufferClearValueCount = 6;
void zuGBufferClearValues(zvkClearValue out[kGBufferClearValueCount]);

// Records the step ("RenderToGBuffer" on the frame context). A job that drew nothing is not replayed;
// the statistics grow by the jobs' counters, never by the frame's draw context's. False (nothing
// recorded) when a context, the target or the queues are missing.
bool zuRenderToGBuffer(const zuGBufferStep& step, zuGBufferStatistics* statistics);
