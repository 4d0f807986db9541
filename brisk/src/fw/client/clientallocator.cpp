#include "brisk/fw/client/clientallocator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace brisk::fw::client {
namespace {

alignas(16) unsigned char clientArena_s[ClientAllocator::kClientArenaSize];
std::atomic<ClientPool*> clientPool_s{nullptr};
std::atomic<ClientPool*> cryptoPool_s{nullptr};
size_t cryptoArenaSize_s = 0;

unsigned char* endOf(ClientBlock* block) {
  return reinterpret_cast<unsigned char*>(block) + sizeof(ClientBlock) + block->size;
}

// The payload size a request takes, or -1 when the request cannot be served by any arena. In a
// 16-aligned pool the size is also 8 more than a multiple of 16, so that the 24-byte header after it
// starts 8 bytes before a 16-byte boundary, as every header there does.
int64_t roundedSize(const ClientPool* pool, int64_t size) {
  if (size <= 0 || size > int64_t(INT32_MAX) - 2 * ClientAllocator::kGranule) return -1;
  int64_t rounded = (size + ClientAllocator::kGranule - 1) / ClientAllocator::kGranule * ClientAllocator::kGranule;
  if (pool->align16 && rounded % 16 == 0) rounded += ClientAllocator::kGranule;
  return rounded;
}

// Puts `replacement` in the free list where `block` was.
void replaceInList(ClientPool* pool, ClientBlock* block, ClientBlock* replacement) {
  replacement->previousFree = block->previousFree;
  replacement->nextFree = block->nextFree;
  if (block->previousFree) {
    block->previousFree->nextFree = replacement;
  } else {
    pool->firstFree = replacement;
  }
  if (block->nextFree) {
    block->nextFree->previousFree = replacement;
  } else {
    pool->lastFree = replacement;
  }
  block->nextFree = block->previousFree = nullptr;
}

void* firstFit(ClientPool* pool, int64_t size) {
  const int64_t rounded = roundedSize(pool, size);
  if (rounded < 0) return nullptr;
  ClientBlock* block = pool->firstFree;
  while (block && block->size < rounded) block = block->nextFree;
  if (!block) return nullptr;
  if (block->size - rounded >= ClientAllocator::kMinimumRemainder) {
    auto* rest = reinterpret_cast<ClientBlock*>(reinterpret_cast<unsigned char*>(block) + sizeof(ClientBlock) + rounded);
    rest->size = int32_t(block->size - rounded - int64_t(sizeof(ClientBlock)));
    replaceInList(pool, block, rest);
    block->size = int32_t(rounded);
  } else {
    ClientAllocator::unlinkFreeBlock(pool, block);
  }
  return ClientAllocator::payloadOf(block);
}

}  // namespace

ClientPool* ClientAllocator::createPool(void* arena, size_t size, bool align16) {
  auto* bytes = static_cast<unsigned char*>(arena);
  auto* pool = new (bytes) ClientPool{};
  pool->align16 = align16;
  static_assert(sizeof(ClientPool) + sizeof(ClientBlock) <= kArenaOverhead);
  auto* first = reinterpret_cast<ClientBlock*>(bytes + kArenaOverhead - sizeof(ClientBlock));
  first->nextFree = first->previousFree = nullptr;
  first->size = int32_t(size - kArenaOverhead);
  pool->firstFree = pool->lastFree = first;
  pool->lowWaterMark = first->size;
  return pool;
}

ClientPool* ClientAllocator::createClientPool() {
  static std::once_flag once;
  std::call_once(once, [] { clientPool_s.store(createPool(clientArena_s, sizeof clientArena_s)); });
  return clientPool_s.load();
}

ClientPool* ClientAllocator::clientPool() { return clientPool_s.load(); }

ClientPool* ClientAllocator::createCryptoPool(size_t size) {
  static std::once_flag once;
  std::call_once(once, [size] {
    const size_t arenaSize = (std::max<size_t>(size, 4096) + 15) / 16 * 16;
    // Never freed: OpenSSL releases blocks into the pool until the process has ended.
    void* arena = std::aligned_alloc(16, arenaSize);
    if (!arena) return;
    cryptoArenaSize_s = arenaSize;
    cryptoPool_s.store(createPool(arena, arenaSize, true));
  });
  return cryptoPool_s.load();
}

ClientPool* ClientAllocator::cryptoPool() { return cryptoPool_s.load(); }

size_t ClientAllocator::cryptoArenaSize() { return cryptoPool_s.load() ? cryptoArenaSize_s : 0; }

void* cryptoPoolAllocate(size_t size, const char*, int) {
  ClientPool* pool = ClientAllocator::cryptoPool();
  if (!pool) return nullptr;
  std::lock_guard<std::mutex> lock(pool->mutex);
  return ClientAllocator::allocateTracked(pool, int64_t(size));
}

void* cryptoPoolReallocate(void* block, size_t size, const char*, int) {
  ClientPool* pool = ClientAllocator::cryptoPool();
  if (!pool) return nullptr;
  std::lock_guard<std::mutex> lock(pool->mutex);
  return ClientAllocator::reallocate(pool, block, int64_t(size));
}

void cryptoPoolFree(void* block, const char*, int) {
  ClientPool* pool = ClientAllocator::cryptoPool();
  if (!pool || !block) return;
  std::lock_guard<std::mutex> lock(pool->mutex);
  ClientAllocator::insertFreeBlock(pool, ClientAllocator::headerOf(block));
}

void* ClientAllocator::allocate(ClientPool* pool, int64_t size, int alignment) {
  std::lock_guard<std::mutex> lock(pool->mutex);
  return allocateUnlocked(pool, size, alignment);
}

void* ClientAllocator::allocateUnlocked(ClientPool* pool, int64_t size, int) { return firstFit(pool, size); }

void ClientAllocator::free(ClientPool* pool, void* payload) {
  if (!payload) return;
  std::lock_guard<std::mutex> lock(pool->mutex);
  insertFreeBlock(pool, headerOf(payload));
}

void* ClientAllocator::allocateTracked(ClientPool* pool, int64_t size) {
  void* payload = firstFit(pool, size);
  if (payload) {
    const int64_t total = freeBytes(pool);
    if (total < pool->lowWaterMark) pool->lowWaterMark = total;
  }
  return payload;
}

void* ClientAllocator::reallocate(ClientPool* pool, void* payload, int64_t size) {
  if (size <= 0) {
    if (payload) insertFreeBlock(pool, headerOf(payload));
    return nullptr;
  }
  if (!payload) return allocateTracked(pool, size);
  ClientBlock* block = headerOf(payload);
  if (size <= block->size) return payload;
  const int64_t missing = roundedSize(pool, size - block->size);
  if (missing < 0) return nullptr;
  // Growth in place from the free block that starts right after the payload.
  ClientBlock* next = pool->firstFree;
  while (next && reinterpret_cast<unsigned char*>(next) < endOf(block)) next = next->nextFree;
  if (next && reinterpret_cast<unsigned char*>(next) == endOf(block) &&
      next->size > missing + kMinimumRemainder) {
    // The next block's header joins the payload too: the block grows by the missing bytes + 24.
    const int64_t growth = missing + int64_t(sizeof(ClientBlock));
    auto* rest = reinterpret_cast<ClientBlock*>(reinterpret_cast<unsigned char*>(next) + growth);
    rest->size = int32_t(next->size - growth);
    replaceInList(pool, next, rest);
    block->size = int32_t(block->size + growth);
    return payload;
  }
  void* moved = allocateTracked(pool, size);
  if (!moved) return nullptr;
  std::memcpy(moved, payload, size_t(block->size));
  insertFreeBlock(pool, block);
  return moved;
}

void ClientAllocator::insertFreeBlock(ClientPool* pool, ClientBlock* block) {
  if (!pool->firstFree) {
    block->nextFree = block->previousFree = nullptr;
    pool->firstFree = pool->lastFree = block;
    return;
  }
  ClientBlock* after = pool->firstFree;
  while (after && after < block) after = after->nextFree;
  block->nextFree = after;
  block->previousFree = after ? after->previousFree : pool->lastFree;
  if (block->previousFree) {
    block->previousFree->nextFree = block;
  } else {
    pool->firstFree = block;
  }
  if (after) {
    after->previousFree = block;
  } else {
    pool->lastFree = block;
  }
  if (after && endOf(block) == reinterpret_cast<unsigned char*>(after)) {
    block->size += int32_t(sizeof(ClientBlock)) + after->size;
    unlinkFreeBlock(pool, after);
  }
  ClientBlock* before = block->previousFree;
  if (before && endOf(before) == reinterpret_cast<unsigned char*>(block)) {
    before->size += int32_t(sizeof(ClientBlock)) + block->size;
    unlinkFreeBlock(pool, block);
  }
}

void ClientAllocator::unlinkFreeBlock(ClientPool* pool, ClientBlock* block) {
  if (block->previousFree) {
    block->previousFree->nextFree = block->nextFree;
  } else {
    pool->firstFree = block->nextFree;
  }
  if (block->nextFree) {
    block->nextFree->previousFree = block->previousFree;
  } else {
    pool->lastFree = block->previousFree;
  }
  block->nextFree = block->previousFree = nullptr;
}

int64_t ClientAllocator::freeBytes(const ClientPool* pool) {
  int64_t total = 0;
  for (const ClientBlock* block = pool->firstFree; block; block = block->nextFree) total += block->size;
  return total;
}

int ClientAllocator::freeBlockCount(const ClientPool* pool) {
  int count = 0;
  for (const ClientBlock* block = pool->firstFree; block; block = block->nextFree) ++count;
  return count;
}

void clientFree(void* payload) {
  if (ClientPool* pool = ClientAllocator::clientPool()) ClientAllocator::free(pool, payload);
}

const ClientMemory& clientPoolMemory() {
  static const ClientMemory memory{
      [](size_t size) { return ClientAllocator::allocate(ClientAllocator::createClientPool(), int64_t(size)); },
      clientFree};
  return memory;
}

const ClientMemory& heapMemory() {
  static const ClientMemory memory{[](size_t size) { return std::malloc(size); }, [](void* block) { std::free(block); }};
  return memory;
}

}  // namespace brisk::fw::client
