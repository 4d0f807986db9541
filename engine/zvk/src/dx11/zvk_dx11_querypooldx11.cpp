/*
 * Makes one gpu query per slot and copies finished results into the caller's memory. create()
 * fixes the type for the whole pool, and with it the result size that getResults() demands as the
 * stride. Reading polls each query in turn until it is ready, fails or runs out of time.
 */
#include "engine/zvk/src/dx11/zvk_dx11_querypooldx11.h"

#include <chrono>
#include <thread>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/query.h"
#include "zu/foundation/assert.h"

namespace zvk {

namespace {

// How long a read waits for one result before it gives up: far beyond any frame's work.
constexpr auto kResultWait = std::chrono::seconds(5);

}  // namespace

uint32_t QueryPoolDX11::resultSize(zvkQueryType type) { return type == zvkQueryType::TIMESTAMP_DISJOINT ? 16 : 8; }

zvkStatus QueryPoolDX11::create(InstanceDX11& instance, zvkQueryType type, uint32_t count) {
  // The types are checked by number, 0 to 2, before anything is allocated.
  if (static_cast<uint32_t>(type) > 2) {
    zuLogError("[dx11] 不明なクエリタイプが指定されました。");
    return zvkERROR_INVALID_OP;
  }
  gpu::QueryDesc desc;
  desc.query = type == zvkQueryType::OCCLUSION   ? gpu::QueryType::OCCLUSION
               : type == zvkQueryType::TIMESTAMP ? gpu::QueryType::TIMESTAMP
                                                 : gpu::QueryType::TIMESTAMP_DISJOINT;
  // Slots start as null, so when a later creation fails, release() can tell the filled ones from
  // the rest.
  queries_.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    queries_[i] = instance.createQuery(desc);
    if (!queries_[i]) return zvkERROR_INTERNAL;
    uint32_t size = resultSize(type);
    zuASSERT(size == queries_[i]->dataSize());
  }
  // Set only once every slot has its query.
  type_ = type;
  return zvkSUCCESS;
}

void QueryPoolDX11::release() {
  for (gpu::Query*& q : queries_)
    if (q) q->release();
  queries_.clear();
}

zvkStatus QueryPoolDX11::getResults(InstanceDX11& instance, const zvkGetQueryPoolResultsArgs& args, bool wait) const {
  if (static_cast<uint32_t>(type_) > 2) {
    zuASSERT(false);
    return zvkERROR_INVALID_OP;
  }
  uint32_t size = resultSize(type_);
  // The sum is made in 64 bits: in 32 bits, firstQuery 0xFFFFFFFF with queryCount 2 would wrap to
  // 1 and pass.
  if (uint64_t(args.firstQuery) + args.queryCount > queries_.size())
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkGetQueryPoolResults()> firstQuery + queryCount is beyond the pool.",
                   zvkGetStatusName(zvkERROR_INVALID_ARGS));
  if (args.stride != size)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkGetQueryPoolResults()> stride(%d) is not the result size(%d).",
                   zvkGetStatusName(zvkERROR_INVALID_ARGS), static_cast<int>(args.stride), static_cast<int>(size));
  uint8_t* out = static_cast<uint8_t*>(args.data);
  for (uint32_t i = 0; i < args.queryCount; ++i) {
    gpu::Query* query = queries_[args.firstQuery + i];
    // Each query gets its own deadline, so reading 3 queries can take up to about 15 seconds.
    // Results copied before a failure stay in the caller's memory.
    auto deadline = std::chrono::steady_clock::now() + kResultWait;
    for (;;) {
      // The lock is taken per poll, so replays on other threads go on between polls.
      gpu::Result r = instance.getQueryData(query, out + size_t(i) * args.stride, args.stride);
      if (r == gpu::kOk) break;
      // Without waiting, a query whose recording has not run yet is merely not there.
      if (!wait) return zvkTIMEOUT;
      // A result that is neither kOk nor a failure means not ready yet, and the loop goes on until
      // the deadline.
      if (gpu::failed(r))
        return zvkFail(zvkERROR_INVALID_OP, "[%s] <zvkGetQueryPoolResults()> query %d was never issued.",
                       zvkGetStatusName(zvkERROR_INVALID_OP), static_cast<int>(args.firstQuery + i));
      if (std::chrono::steady_clock::now() >= deadline)
        return zvkFail(zvkERROR_INTERNAL, "[%s] <zvkGetQueryPoolResults()> query %d did not finish.",
                       zvkGetStatusName(zvkERROR_INTERNAL), static_cast<int>(args.firstQuery + i));
      std::this_thread::yield();
    }
  }
  return zvkSUCCESS;
}

}  // namespace zvk
