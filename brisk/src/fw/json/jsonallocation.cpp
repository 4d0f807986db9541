#include "brisk/fw/json/jsonallocation.h"

#include <cstdint>
#include <mutex>

#include "brisk/fw/client/clientallocator.h"

namespace brisk::fw::json {

namespace {

using client::ClientAllocator;

std::mutex& hooksMutex() {
  static std::mutex mutex;
  return mutex;
}

// Sizes beyond what the pool counts in are refused rather than cut short.
bool fits(size_t size) { return size <= size_t(INT64_MAX); }

}  // namespace

void* jsonAllocate(size_t size) {
  std::lock_guard<std::mutex> lock(hooksMutex());
  client::ClientPool* pool = ClientAllocator::createClientPool();
  if (!pool || !fits(size)) return nullptr;
  return ClientAllocator::allocate(pool, int64_t(size));
}

void* jsonReallocate(void* block, size_t size) {
  std::lock_guard<std::mutex> lock(hooksMutex());
  client::ClientPool* pool = ClientAllocator::createClientPool();
  if (!pool || !fits(size)) return nullptr;
  std::lock_guard<std::mutex> poolLock(pool->mutex);
  return ClientAllocator::reallocate(pool, block, int64_t(size));
}

void jsonFree(void* block) {
  std::lock_guard<std::mutex> lock(hooksMutex());
  if (block) ClientAllocator::free(ClientAllocator::clientPool(), block);
}

}  // namespace brisk::fw::json
