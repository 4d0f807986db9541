/*
 * Records frame and scope markers into one ring of events, each with a CPU counter value and, when
 * a context is given, a GPU timestamp slot. beginFrame and endFrame bracket a frame with a
 * disjoint query and note where its events start, while scopes add begin and end events tied
 * together by an id. They all go through pushEvent, which takes the mutex that guards the ring.
 */
#include "zu/gfx/gpuprofiler.h"

#include "zu/foundation/lockfile.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"

zuGpuProfiler::zuGpuProfiler(zuDevice* device) {
  zvkCreateQueryPoolArgs args{};
  args.code = zvkCREATE_QUERY_POOL_ARGS_CODE;
  args.queryType = zvkQueryType::TIMESTAMP_DISJOINT;
  args.queryCount = kDisjointCount;
  zvkCreateQueryPool(device->getZvkInstance(), &args, &disjointPool_);
}

zuGpuProfiler::~zuGpuProfiler() {
  if (disjointPool_) zvkDestroyQueryPool(disjointPool_);
}

void zuGpuProfiler::pushEvent(zuContext* context, zuGpuProfileEvent& event) {
  event.cpuTime = uint64_t(zuGetPerformanceCounter());
  if (context) {
    event.timestampQueryPool = context->getCurrentTimestampQueryPool();
    event.timestampIndex = int32_t(context->writeTimestamp());
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  events_[writeIndex_] = event;
  // Masking wraps the index only while kEventCount is a power of two: with 8 entries, 7 goes to (7
  // + 1) & 7 = 0 and the oldest event is overwritten.
  writeIndex_ = (writeIndex_ + 1) & (kEventCount - 1);
}

void zuGpuProfiler::beginFrame(zuContext* context) {
  nextScopeId_.exchange(0);
  zuGpuProfileEvent event;
  event.kind = zuGpuProfileEvent::FRAME_BEGIN;
  // The counter was just reset, so the frame normally takes id 0 and its scopes count from 1.
  event.scopeId = uint32_t(nextScopeId_.fetch_add(1));
  event.name = zuInternedString("Total");
  if (context) zvkCmdBeginQuery(context->getCurrentCommandBuffer(), disjointPool_, disjointIndex_);
  event.disjointIndex = disjointIndex_;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    currentFrameStart_ = writeIndex_;
  }
  pushEvent(context, event);
}

void zuGpuProfiler::endFrame(zuContext* context) {
  zuGpuProfileEvent event;
  event.kind = zuGpuProfileEvent::FRAME_END;
  if (context) zvkCmdEndQuery(context->getCurrentCommandBuffer(), disjointPool_, disjointIndex_);
  event.disjointIndex = disjointIndex_;
  disjointIndex_ = (disjointIndex_ + 1) & (kDisjointCount - 1);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The start is published only here, so frameStarts_ lists frames that have reached their end.
    frameStarts_[frameWriteIndex_] = currentFrameStart_;
    frameWriteIndex_ = (frameWriteIndex_ + 1) & (kFrameCount - 1);
  }
  pushEvent(context, event);
}

int32_t zuGpuProfiler::beginScope(zuContext* context, const char* name) {
  const int32_t id = nextScopeId_.fetch_add(1);
  zuGpuProfileEvent event;
  event.kind = zuGpuProfileEvent::SCOPE_BEGIN;
  event.scopeId = uint32_t(id);
  event.name = zuInternedString(name);
  pushEvent(context, event);
  return id;
}

void zuGpuProfiler::endScope(zuContext* context, int32_t scopeId) {
  zuGpuProfileEvent event;
  event.kind = zuGpuProfileEvent::SCOPE_END;
  event.scopeId = uint32_t(scopeId);
  pushEvent(context, event);
}

zuGpuProfileScope::zuGpuProfileScope(zuContext* context, const char* name) {
  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  // Returning before profiler_ is set means a scope opened while profiling is off sends no end
  // event.
  if (!profiler || !profiler->enabled) return;
  profiler_ = profiler;
  id_ = profiler->beginScope(context, name);
  context_ = context;
}

zuGpuProfileScope::~zuGpuProfileScope() {
  if (profiler_ && profiler_->enabled) profiler_->endScope(context_, id_);
}
