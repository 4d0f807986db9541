#pragma once

// The GPU-layer half of a zvk query pool: one query per slot, and the bounded read of results.

#include <cstdint>
#include <vector>

#include "zu/zvk/zvk.h"

namespace platform::gpu {
class Query;
}

namespace zvk {

class InstanceDX11;

class QueryPoolDX11 {
 public:
  QueryPoolDX11() = default;
  QueryPoolDX11(const QueryPoolDX11&) = delete;
  QueryPoolDX11& operator=(const QueryPoolDX11&) = delete;
  ~QueryPoolDX11() { release(); }

  zvkStatus create(InstanceDX11& instance, zvkQueryType type, uint32_t count);
  void release();
  // Checks the range and the stride, then polls each result for a bounded time; without `wait`, once
  // (zvkTIMEOUT when a result is not there yet).
  zvkStatus getResults(InstanceDX11& instance, const zvkGetQueryPoolResultsArgs& args, bool wait = true) const;

  zvkQueryType type() const { return type_; }
  uint32_t count() const { return static_cast<uint32_t>(queries_.size()); }
  platform::gpu::Query* query(uint32_t index) const { return index < queries_.size() ? queries_[index] : nullptr; }
  static uint32_t resultSize(zvkQueryType type);

 private:
  zvkQueryType type_ = zvkQueryType::UNDEFINED;
  std::vector<platform::gpu::Query*> queries_;
};

}  // namespace zvk
