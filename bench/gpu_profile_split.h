#pragma once

// A reader of the GPU profiler's rings for the benchmarks: the scopes of the last frame the profiler
// closed, each with its GPU time from its pair of timestamp queries, and the split of several frames
// (each scope's median) printed as a table. The frame must have been submitted and waited for; its
// context's ring entry must not have recorded again since (the next three frames are safe).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "zu/foundation/lockfile.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/zvk/zvk.h"

struct GpuScopeTime {
  std::string name;
  int depth = 0;      // 0 for the frame's own scopes
  double gpuMs = -1;  // negative when a timestamp could not be read
  double cpuMs = 0;
};

namespace gpuprofile {

inline bool timestamp(const zuGpuProfileEvent& e, uint64_t& out) {
  if (!e.timestampQueryPool || e.timestampIndex < 0) return false;
  zvkGetQueryPoolResultsArgs args{zvkGET_QUERY_POOL_RESULTS_ARGS_CODE, uint32_t(e.timestampIndex), 1, 8, &out, 8};
  return zvkGetQueryPoolResults(e.timestampQueryPool, &args) == zvkSUCCESS;
}

// The scopes of a frame the profiler closed (`back` 0: the last, 1: the one before, ...) in the order
// they began, the frame's "Total" first.
// A timestamp query written twice in the frame (its context's pool wrapped) holds only the later
// time: a scope with such a query has no GPU time. llvmpipe writes a timestamp as its threads finish
// the target's work in which it was recorded, so scopes are timed to a target's work (a pass) and an
// empty scope inside one target's work may end before it begins: no GPU time either.
inline std::vector<GpuScopeTime> lastFrame(const zuGpuProfiler& profiler, uint32_t back = 0) {
  std::vector<GpuScopeTime> scopes;
  const uint32_t frameSlot =
      (profiler.frameWriteIndex() + zuGpuProfiler::kFrameCount - 1 - back) & (zuGpuProfiler::kFrameCount - 1);
  uint32_t at = profiler.frameStart(frameSlot);
  if (profiler.event(at).kind != zuGpuProfileEvent::FRAME_BEGIN) return scopes;
  struct Open {
    size_t index;
    uint32_t id;
    const zuGpuProfileEvent* begin;
  };
  std::vector<Open> open;
  std::map<std::pair<const void*, int32_t>, int> writes;   // queries written in the frame
  std::vector<std::pair<const zuGpuProfileEvent*, const zuGpuProfileEvent*>> pairs;
  const double ticksPerMs = double(zuGetPerformanceFrequency()) / 1000.0;
  for (uint32_t n = 0; n < zuGpuProfiler::kEventCount; ++n, at = (at + 1) & (zuGpuProfiler::kEventCount - 1)) {
    const zuGpuProfileEvent& e = profiler.event(at);
    if (e.timestampQueryPool) ++writes[{e.timestampQueryPool, e.timestampIndex}];
    if (e.kind == zuGpuProfileEvent::FRAME_BEGIN || e.kind == zuGpuProfileEvent::SCOPE_BEGIN) {
      if (n > 0 && e.kind == zuGpuProfileEvent::FRAME_BEGIN) break;   // the next frame began: no end seen
      GpuScopeTime s;
      s.name = e.name.str();
      s.depth = int(open.size()) - 1;
      open.push_back({scopes.size(), e.scopeId, &e});
      scopes.push_back(s);
      pairs.push_back({&e, nullptr});
    } else if (e.kind == zuGpuProfileEvent::SCOPE_END || e.kind == zuGpuProfileEvent::FRAME_END) {
      const uint32_t id = e.kind == zuGpuProfileEvent::FRAME_END ? 0 : e.scopeId;
      auto it = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.id == id; });
      if (it == open.rend()) continue;
      pairs[it->index].second = &e;
      scopes[it->index].cpuMs = double(e.cpuTime - it->begin->cpuTime) / ticksPerMs;
      open.erase(std::next(it).base(), open.end());
      if (e.kind == zuGpuProfileEvent::FRAME_END) break;
    }
  }
  for (size_t i = 0; i < scopes.size(); ++i) {
    const zuGpuProfileEvent* b = pairs[i].first;
    const zuGpuProfileEvent* e = pairs[i].second;
    if (!e || !b->timestampQueryPool || !e->timestampQueryPool) continue;
    if (writes[{b->timestampQueryPool, b->timestampIndex}] > 1 || writes[{e->timestampQueryPool, e->timestampIndex}] > 1)
      continue;
    uint64_t t0 = 0, t1 = 0;
    if (timestamp(*b, t0) && timestamp(*e, t1) && t1 >= t0) scopes[i].gpuMs = double(t1 - t0) * 1e-6;
  }
  return scopes;
}

// The last closed frame with a scope of the name (of the last `depth` frames); empty when none has.
inline std::vector<GpuScopeTime> lastFrameWith(const zuGpuProfiler& profiler, const std::string& name, uint32_t depth = 8) {
  for (uint32_t back = 0; back < depth; ++back) {
    std::vector<GpuScopeTime> frame = lastFrame(profiler, back);
    for (const GpuScopeTime& s : frame)
      if (s.name == name) return frame;
  }
  return {};
}

// Collects frames' scopes and prints each scope's median GPU time, its share of the frame's "Total"
// and its median recording (CPU) time; scopes are keyed by their place in the frame.
class SplitTable {
public:
  void add(const std::vector<GpuScopeTime>& frame) {
    if (frame.empty()) return;
    if (rows_.empty()) {
      for (const GpuScopeTime& s : frame) rows_.push_back({s.name, s.depth, {}, {}});
    }
    if (frame.size() != rows_.size()) return;   // another shape of frame: not comparable
    for (size_t i = 0; i < frame.size(); ++i) {
      if (frame[i].gpuMs >= 0) rows_[i].gpu.push_back(frame[i].gpuMs);
      rows_[i].cpu.push_back(frame[i].cpuMs);
    }
    ++frames_;
  }

  double medianGpu(size_t row) const { return median(rows_[row].gpu); }
  size_t rows() const { return rows_.size(); }
  const std::string& name(size_t row) const { return rows_[row].name; }

  // The median GPU time of the scopes named `name` (their sum per frame when there are several).
  double gpuOf(const std::string& name) const {
    double sum = 0;
    bool any = false;
    for (const Row& r : rows_)
      if (r.name == name && !r.gpu.empty()) {
        sum += median(r.gpu);
        any = true;
      }
    return any ? sum : -1;
  }

  void print(const char* title) const {
    std::printf("\n%s: GPU time of each profiler scope, median of %d frames\n", title, frames_);
    const double total = rows_.empty() ? 0 : median(rows_[0].gpu);
    std::printf("  %-58s %9s %7s %9s\n", "scope", "GPU ms", "share", "CPU ms");
    for (const Row& r : rows_) {
      const std::string label = std::string(size_t(std::max(0, r.depth + 1)) * 2, ' ') + r.name;
      const double gpu = median(r.gpu);
      if (r.gpu.empty())
        std::printf("  %-58s %9s %7s %9.3f\n", label.c_str(), "-", "-", median(r.cpu));
      else
        std::printf("  %-58s %9.2f %6.1f%% %9.3f\n", label.c_str(), gpu, total > 0 ? 100.0 * gpu / total : 0.0,
                    median(r.cpu));
    }
    std::printf("  (-: no GPU time: a query written twice in the frame, or the scope's timestamps out of order, as\n"
                "   llvmpipe gives them for an empty scope inside one target's work)\n");
    std::fflush(stdout);
  }

private:
  struct Row {
    std::string name;
    int depth;
    std::vector<double> gpu, cpu;
  };
  static double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  }
  std::vector<Row> rows_;
  int frames_ = 0;
};

}  // namespace gpuprofile
