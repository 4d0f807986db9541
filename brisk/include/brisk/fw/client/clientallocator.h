#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace brisk::fw::client {

// A first-fit allocator over a fixed arena, which keeps the network code's memory apart from the
// engine heap and bounds it. The arena's start holds the pool's control block; the rest is carved
// into blocks, each a 24-byte header followed by its payload (a multiple of 24 bytes, 8-aligned).
// Free blocks are kept in address order and merged with their free neighbours on release.
struct ClientBlock {
  ClientBlock* nextFree;  // null while allocated
  ClientBlock* previousFree;
  int32_t size;  // payload bytes, the header not included
};
static_assert(sizeof(ClientBlock) == 24);

struct ClientPool {
  ClientBlock* firstFree;
  ClientBlock* lastFree;
  int64_t lowWaterMark;  // least total of free payload bytes seen by a tracked allocation
  std::mutex mutex;      // held by allocate and free; the caller's for the unlocked forms
  // Payloads 16-aligned, as malloc's (the crypto pool, whose blocks OpenSSL uses for any type):
  // every block extent is then kept a multiple of 16, so payload sizes run 24, 72, 120, ...
  bool align16 = false;
};

class ClientAllocator {
public:
  static constexpr size_t kClientArenaSize = 1u << 20;
  // Control block, alignment and the first header take this much of every arena.
  static constexpr size_t kArenaOverhead = 160;
  static constexpr int32_t kGranule = 24;
  // A free block is split only when at least this much would be left over.
  static constexpr int32_t kMinimumRemainder = 48;

  // The process-wide client pool (1 MiB): laid out by the first call; later calls return the same
  // pool untouched, since live configuration trees may be in it.
  static ClientPool* createClientPool();
  // The client pool, or null before createClientPool.
  static ClientPool* clientPool();

  // Lays an arena out afresh as a pool with one free block of (size - 160) bytes. The arena must be
  // 16-aligned and outlive the pool; every block of an earlier pool there is forgotten.
  static ClientPool* createPool(void* arena, size_t size, bool align16 = false);

  // The crypto pool (OpenSSL's memory): laid out once, over an arena of `size` bytes (rounded up to
  // 16, at least 4096) that lives until the process ends, with 16-aligned payloads; later calls
  // return the same pool. Null when the arena cannot be had.
  // 8 MiB: each TLS transfer verified against the system's CA bundle loads the bundle into its own
  // store (about 1.8 MB at peak); eight at once peaked at 7.7 MB (net_http_bench).
  static constexpr size_t kDefaultCryptoArenaSize = 8u << 20;
  static ClientPool* createCryptoPool(size_t size = kDefaultCryptoArenaSize);
  // The crypto pool, or null before createCryptoPool; and its arena's size.
  static ClientPool* cryptoPool();
  static size_t cryptoArenaSize();

  // First fit under the pool's mutex. A size of 0 or less, a size larger than the arena or no
  // block large enough gives null. The alignment (0 or 24 in every use) is the natural 8 bytes.
  static void* allocate(ClientPool* pool, int64_t size, int alignment = 0);
  static void* allocateUnlocked(ClientPool* pool, int64_t size, int alignment = 0);
  // Releases a payload of this pool under its mutex; null does nothing.
  static void free(ClientPool* pool, void* payload);
  // First fit that also lowers the low-water mark (the caller holds the mutex).
  static void* allocateTracked(ClientPool* pool, int64_t size);
  // Resize (the caller holds the mutex): 0 releases and gives null; null allocates; a smaller size
  // keeps the block; growth takes from the free block right after it when that is large enough,
  // else moves the payload. A failed move gives null and leaves the old block as it was.
  static void* reallocate(ClientPool* pool, void* payload, int64_t size);
  static void insertFreeBlock(ClientPool* pool, ClientBlock* block);
  static void unlinkFreeBlock(ClientPool* pool, ClientBlock* block);

  static ClientBlock* headerOf(void* payload) {
    return reinterpret_cast<ClientBlock*>(static_cast<unsigned char*>(payload) - sizeof(ClientBlock));
  }
  static void* payloadOf(ClientBlock* block) { return reinterpret_cast<unsigned char*>(block) + sizeof(ClientBlock); }
  // Sum of the free payload bytes and number of free blocks (the caller holds the mutex).
  static int64_t freeBytes(const ClientPool* pool);
  static int freeBlockCount(const ClientPool* pool);
};

// OpenSSL's three memory hooks over the crypto pool, each under the pool's mutex (OpenSSL 3's
// forms, with the caller's file and line). Before the crypto pool exists they give null.
void* cryptoPoolAllocate(size_t size, const char* file, int line);
void* cryptoPoolReallocate(void* block, size_t size, const char* file, int line);
void cryptoPoolFree(void* block, const char* file, int line);

// Releases a block of the client pool (the configuration reader's trees and texts).
void clientFree(void* payload);

// A source of blocks for code that runs over either the client pool or the process heap.
struct ClientMemory {
  void* (*allocate)(size_t size);
  void (*release)(void* block);
};
// Blocks of the client pool (created on first use).
const ClientMemory& clientPoolMemory();
const ClientMemory& heapMemory();

}  // namespace brisk::fw::client
