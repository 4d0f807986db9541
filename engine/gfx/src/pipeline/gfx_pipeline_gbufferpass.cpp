/*
 * Draws the G-buffer by recording static and dynamic objects into secondary contexts and running
 * those inside one render pass of the frame context. Each job works on its own copy of the draw
 * context and its own range of items, either through the job group or directly on the calling
 * thread when there is none. The frame's render pass begins after all jobs have ended, and the
 * secondaries run in job order, so the result does not depend on which job finished first. Draw
 * counts travel back in the copies.
 */
#include "zu/gfx/gbufferpass.h"

#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/rendertarget.h"

namespace {

// One recording job: its draw context copy, its range of its class's items, where it records.
struct GBufferJob {
  zuDrawContext drawContext;
  zuRenderQueueSet* queues = nullptr;
  zuRenderBuffer* target = nullptr;
  zuRenderPass* renderPass = nullptr;
  zuJobGroup* group = nullptr;
  zuItemRange range;
  bool dynamicObjects = false;
  bool posted = false;
};

void recordJob(GBufferJob& job) {
  zuContext* context = job.drawContext.context;
  context->beginCommand(job.renderPass, 0);
  {
    const char* name = job.dynamicObjects ? "renderToGBuffer [DynamicObjects]" : "renderToGBuffer [StaticObjects]";
    // The inner block ends the profile scope and the marker while the context is still recording,
    // before endCommand.
    zuGpuProfileScope scope(context, name);
    zuDebugMarkerScope marker(context, name);
    const uint32_t width = job.target->getViewportWidth(), height = job.target->getViewportHeight();
    context->setViewport({0, 0, width, height, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, width, height};
    context->setScissors(1, &scissor);
    if (job.dynamicObjects)
      job.queues->drawDynamicRange(&job.drawContext, job.range.first, job.range.last, false);
    else
      job.queues->drawStaticRange(&job.drawContext, job.range.first, job.range.last, false);
  }
  context->endCommand();
}

}  // namespace

// The values follow the order of the target's attachments: five colours, then depth and stencil.
void zuGBufferClearValues(zvkClearValue out[kGBufferClearValueCount]) {
  out[0] = {{0, 0, 0, 0}};
  out[1] = {{0, 0, 1, 127.0f / 255.0f}};
  out[2] = {{1, 0, 0, 1}};
  out[3] = {{0, 0, 0, 0}};
  out[4] = {{1, 1, 1, 1}};
  out[5] = {};
  out[5].depthStencil.depth = 1.0f;
  out[5].depthStencil.stencil = 0;
}

bool zuRenderToGBuffer(const zuGBufferStep& step, zuGBufferStatistics* statistics) {
  if (!step.drawContext || !step.queues || !step.target || !step.frameContext || !step.target->currentRenderPass()) {
    zuLogError("<zuRenderToGBuffer> the draw context, queues, target or frame context is missing.");
    return false;
  }
  // All contexts are checked before the first job starts, so a refusal leaves nothing half
  // recorded.
  for (zuContext* context : step.jobContexts)
    if (!context || !context->isSecondary()) {
      zuLogError("<zuRenderToGBuffer> each job needs a secondary context.");
      return false;
    }
  zuDrawContext& main = *step.drawContext;
  zuContext* frame = step.frameContext;
  zuGpuProfileScope scope(frame, "RenderToGBuffer");
  zuDebugMarkerScope marker(frame, "RenderToGBuffer");
  zuRenderPass* renderPass = step.target->currentRenderPass();
  // Phase and counters must be set before the copies are made, so that each job starts in the
  // right phase and counts from zero.
  main.drawMode = zuPHASE_RENDER_TO_GBUFFER;
  main.drawCount = 0;
  main.totalIndices = 0;
  zvkClearValue clears[kGBufferClearValueCount];
  zuGBufferClearValues(clears);

  // The jobs receive pointers into this local array, so the function must not return before the
  // wait below.
  GBufferJob jobs[kGBufferJobCount];
  const uint32_t counts[2] = {step.queues->countStatic(), step.queues->countDynamic()};
  bool anyPosted = false;
  for (uint32_t i = 0; i < kGBufferJobCount; ++i) {
    GBufferJob& job = jobs[i];
    job.drawContext = main.jobCopy(step.jobContexts[i]);
    job.queues = step.queues;
    job.target = step.target;
    job.renderPass = renderPass;
    job.group = step.jobs;
    job.dynamicObjects = i >= kGBufferJobsPerClass;
    const uint32_t count = counts[job.dynamicObjects ? 1 : 0];
    job.range = zuGBufferJobRange(count, i % kGBufferJobsPerClass);
    // Set when the class has items at all, even if this job's own range is empty: 2 items over 4
    // jobs leave the first three with 0-0 and the last with 0-2. The drawCount test below passes
    // over the empty ones.
    job.posted = count != 0;
    if (!job.posted) continue;
    anyPosted = true;
    if (step.jobs) {
      step.jobs->post(
          [](void* data) {
            GBufferJob& j = *static_cast<GBufferJob*>(data);
            recordJob(j);
            j.group->finishOne();
          },
          &job);
    } else {
      recordJob(job);
    }
  }
  if (step.jobs && anyPosted) step.jobs->wait();

  // Begun even when no job was posted, so the targets are cleared in a frame without objects. The
  // last argument announces that the contents come from secondary contexts.
  frame->beginRenderPass(renderPass, kGBufferClearValueCount, clears, true);
  for (GBufferJob& job : jobs) {
    if (!job.posted) continue;
    zuCheckJobCopyUnchanged(main, job.drawContext);
    if (job.drawContext.drawCount == 0) continue;
    frame->executeCommands(job.drawContext.context);
    if (statistics) {
      statistics->items += job.drawContext.drawCount;
      statistics->secondary += job.drawContext.totalIndices;
      statistics->executed += 1;
    }
  }
  frame->endRenderPass();
  main.firstItemArray = nullptr;
  return true;
}
