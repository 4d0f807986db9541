#pragma once

// GPU timing: named scopes on a context write timestamp queries and event records into a ring of
// 1024 events; frames are bracketed by a "Total" pair around a timestamp-disjoint query. Reading the
// results back is left to a reader of the rings.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/singleton.h"
#include "zu/zvk/zvk.h"

class zuContext;
class zuDevice;

struct zuGpuProfileEvent {
  enum Kind : uint8_t { NONE = 0, SCOPE_BEGIN = 2, SCOPE_END = 3, FRAME_BEGIN = 4, FRAME_END = 6 };
  uint8_t kind = NONE;
  uint64_t cpuTime = 0;
  zvkQueryPoolData* timestampQueryPool = nullptr;
  int32_t timestampIndex = -1;
  zuInternedString name;
  uint32_t disjointIndex = 0;
  uint32_t scopeId = 0;
};

class zuGpuProfiler : public zuSingleton<zuGpuProfiler> {
public:
  static constexpr uint32_t kEventCount = 1024;
  static constexpr uint32_t kFrameCount = 128;
  static constexpr uint32_t kDisjointCount = 16;

  explicit zuGpuProfiler(zuDevice* device);
  ~zuGpuProfiler();

  void beginFrame(zuContext* context);
  void endFrame(zuContext* context);
  // The context may be null: an event with CPU time only.
  int32_t beginScope(zuContext* context, const char* name);
  void endScope(zuContext* context, int32_t scopeId);

  bool enabled = false;

  const zuGpuProfileEvent& event(uint32_t index) const { return events_[index]; }
  uint32_t writeIndex() const { return writeIndex_; }
  uint32_t frameStart(uint32_t index) const { return frameStarts_[index]; }
  uint32_t frameWriteIndex() const { return frameWriteIndex_; }
  zvkQueryPoolData* disjointQueryPool() const { return disjointPool_; }
  uint32_t disjointIndex() const { return disjointIndex_; }

private:
  void pushEvent(zuContext* context, zuGpuProfileEvent& event);

  std::recursive_mutex mutex_;
  zuGpuProfileEvent events_[kEventCount];
  zvkQueryPoolData* disjointPool_ = nullptr;
  uint32_t disjointIndex_ = 0;
  uint32_t writeIndex_ = 0;
  uint32_t frameStarts_[kFrameCount] = {};
  uint32_t frameWriteIndex_ = 0;
  uint32_t currentFrameStart_ = 0;
  std::atomic<int32_t> nextScopeId_{0};
};

// Times the enclosed recording on a context while the profiler exists and is enabled.
class zuGpuProfileScope {
public:
  zuGpuProfileScope(zuContext* context, const char* name);
  ~zuGpuProfileScope();
  zuGpuProfileScope(const zuGpuProfileScope&) = delete;
  zuGpuProfileScope& operator=(const zuGpuProfileScope&) = delete;

private:
  zuGpuProfiler* profiler_ = nullptr;
  int32_t id_ = -1;
  zuContext* context_ = nullptr;
};
