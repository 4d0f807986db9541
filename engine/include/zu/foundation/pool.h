#pragma once

// zuPool<T, N>: fixed-slot item pool. Items are handed out from chunks of N slots, never move while
// handed out, and are named by an id (chunk number x N + slot) so other structures can link them by
// 32-bit numbers. The first chunk lives inside the pool; further ones come from the engine allocator
// and are linked directly after it. No lock: the owner serialises access.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"

// Raises the pool's leak assertion for a pool destroyed with `count` items still handed out.
void zuPoolReportLeak(size_t count);

template <class T, int N>
class zuPool {
  static_assert(N > 0, "a chunk holds at least one slot");
  static_assert(sizeof(T) >= sizeof(int32_t), "a free slot keeps the next free index in its first 4 bytes");

public:
  zuPool() { initChunk(first_, 0); }
  ~zuPool() {
    const size_t live = size();
    if (live != 0) zuPoolReportLeak(live);
    freeChained();
  }
  zuPool(const zuPool&) = delete;
  zuPool& operator=(const zuPool&) = delete;

  // A value-initialised item, or null when a new chunk could not be allocated.
  T* allocate() {
    Chunk* chunk = nullptr;
    for (Chunk* c = &first_; c; c = c->next) {
      if (c->used < uint32_t(N) && c->head != -1) {
        chunk = c;
        break;
      }
    }
    if (!chunk) {
      void* block = zuMemoryAllocate(sizeof(Chunk), alignof(Chunk) > 16 ? int(alignof(Chunk)) : 0);
      if (!block) return nullptr;
      chunk = ::new (block) Chunk;
      initChunk(*chunk, counter_++);
      chunk->next = first_.next;
      first_.next = chunk;
    }
    const int32_t index = chunk->head;
    void* slot = chunk->slot(index);
    int32_t next;
    std::memcpy(&next, slot, sizeof next);
    chunk->head = next;
    ++chunk->used;
    return ::new (slot) T();
  }

  // Returns an item to its chunk; a pointer outside every chunk is refused.
  void free(T* item) {
    if (!item) return;
    Chunk* chunk = chunkOf(item);
    if (!zuASSERT(chunk != nullptr)) return;
    const int32_t index = int32_t(reinterpret_cast<unsigned char*>(item) - chunk->slots) / int32_t(sizeof(T));
    std::destroy_at(item);
    std::memcpy(chunk->slot(index), &chunk->head, sizeof(int32_t));
    chunk->head = index;
    --chunk->used;
  }

  // The item's id, or -1 when the pointer lies in no chunk.
  int32_t idOf(const T* item) const {
    const Chunk* chunk = chunkOf(item);
    if (!chunk) return -1;
    const int32_t index = int32_t(reinterpret_cast<const unsigned char*>(item) - chunk->slots) / int32_t(sizeof(T));
    return chunk->number * N + index;
  }

  // The item named by `id`, or null for a negative id or one whose chunk does not exist.
  T* find(int32_t id) const {
    if (id < 0) return nullptr;
    const int32_t number = id / N;
    for (const Chunk* c = &first_; c; c = c->next) {
      if (c->number == number) return reinterpret_cast<T*>(const_cast<Chunk*>(c)->slot(id % N));
    }
    return nullptr;
  }

  // True when the pointer is a slot of some chunk that is currently handed out.
  bool checkValidation(const T* item) const {
    const Chunk* chunk = chunkOf(item);
    if (!chunk) return false;
    const auto offset = reinterpret_cast<const unsigned char*>(item) - chunk->slots;
    if (offset % ptrdiff_t(sizeof(T)) != 0) return false;
    const int32_t index = int32_t(offset / ptrdiff_t(sizeof(T)));
    for (int32_t i = chunk->head, steps = 0; i != -1 && steps < N; ++steps) {
      if (i == index) return false;
      std::memcpy(&i, chunk->slot(i), sizeof i);
    }
    return true;
  }

  size_t size() const {
    size_t total = 0;
    for (const Chunk* c = &first_; c; c = c->next) total += c->used;
    return total;
  }

  // Number of chunks, the embedded one included.
  int32_t chunkCount() const {
    int32_t count = 0;
    for (const Chunk* c = &first_; c; c = c->next) ++count;
    return count;
  }

  // Frees every extra chunk and makes every slot of the embedded one free again. Items still handed
  // out are dropped without being destroyed.
  void reset() {
    freeChained();
    initChunk(first_, 0);
    counter_ = 1;
  }

  // Visits every handed-out item in id order: fn(id, item).
  template <class Fn>
  void forEachUsed(Fn&& fn) {
    std::vector<Chunk*> chunks;
    for (Chunk* c = &first_; c; c = c->next) chunks.push_back(c);
    std::vector<bool> isFree(static_cast<size_t>(N));
    for (int32_t number = 0; number < counter_; ++number) {
      Chunk* chunk = nullptr;
      for (Chunk* c : chunks) {
        if (c->number == number) chunk = c;
      }
      if (!chunk || chunk->used == 0) continue;
      std::fill(isFree.begin(), isFree.end(), false);
      for (int32_t i = chunk->head, steps = 0; i != -1 && steps < N; ++steps) {
        isFree[size_t(i)] = true;
        std::memcpy(&i, chunk->slot(i), sizeof i);
      }
      for (int32_t i = 0; i < N; ++i) {
        if (!isFree[size_t(i)]) fn(number * N + i, reinterpret_cast<T*>(chunk->slot(i)));
      }
    }
  }

private:
  struct Chunk {
    alignas(T) unsigned char slots[N * sizeof(T)];
    int32_t head;
    uint32_t used;
    int32_t number;
    Chunk* next;
    void* slot(int32_t index) { return slots + size_t(index) * sizeof(T); }
    const void* slot(int32_t index) const { return slots + size_t(index) * sizeof(T); }
  };

  static void initChunk(Chunk& chunk, int32_t number) {
    for (int32_t i = 0; i < N; ++i) {
      const int32_t next = i + 1 < N ? i + 1 : -1;
      std::memcpy(chunk.slot(i), &next, sizeof next);
    }
    chunk.head = 0;
    chunk.used = 0;
    chunk.number = number;
    chunk.next = nullptr;
  }

  Chunk* chunkOf(const T* item) const {
    const auto* p = reinterpret_cast<const unsigned char*>(item);
    for (const Chunk* c = &first_; c; c = c->next) {
      if (p >= c->slots && p < c->slots + sizeof(c->slots)) return const_cast<Chunk*>(c);
    }
    return nullptr;
  }

  void freeChained() {
    Chunk* c = first_.next;
    while (c) {
      Chunk* next = c->next;
      c->~Chunk();
      zuMemoryRelease(c);
      c = next;
    }
    first_.next = nullptr;
  }

  Chunk first_;
  int32_t counter_ = 1;  // the number the next new chunk gets
};
