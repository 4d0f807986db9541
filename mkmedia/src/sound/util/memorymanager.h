#pragma once

#include <cstddef>
#include <cstdint>

namespace mk::sound {

// A first-fit allocator over a caller's block that takes no lock (callers that share one add theirs).
// The manager sits at the start of the block; the rest is cut into nodes, each with a 24-byte header
// (previous, next, size), and the free ones form an address-ordered list whose neighbours merge.
// Every block it hands out is 16-byte aligned.
class MemoryManager {
public:
  static constexpr std::size_t kBookkeeping = 144;  // bytes at the start of the block
  static constexpr std::size_t kHeader = 24;
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMinNode = 32;   // a header and the smallest payload
  static constexpr std::size_t kMinSplit = 48;  // a smaller remainder stays with the block it follows

  // Sets a manager up over block; null when the block cannot hold it and one node.
  static MemoryManager* create(void* block, std::size_t size);

  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

  // First fit from the lowest address, or from the highest one with fromEnd (the block is then cut
  // from the end of the node). alignment must be a power of two; 0 means 16. Null when nothing fits.
  void* allocate(std::size_t size, bool fromEnd = false, std::size_t alignment = kGranule);
  void* allocateZeroed(std::size_t count, std::size_t size);
  // size 0 frees p and returns null; null p allocates. Grows in place into a free neighbour when it
  // can; otherwise moves. Null when it cannot, with p untouched.
  void* reallocate(void* p, std::size_t size);
  // False (and nothing changes) for a pointer that is not a live block of this manager, such as one
  // freed already.
  bool free(void* p);

  bool contains(const void* p) const;
  std::size_t capacity() const { return capacity_; }
  // Bytes held by live blocks, headers included.
  std::size_t usedBytes() const { return capacity_ - freeBytes_; }
  std::size_t freeNodeCount() const { return count_; }
  // The usable bytes of a live block (at least what was asked for).
  static std::size_t blockCapacity(const void* p);

private:
  struct Node {
    Node* prev;
    Node* next;
    std::size_t size;  // whole node, header included
  };
  static_assert(sizeof(Node) == kHeader);

  MemoryManager(unsigned char* arenaBegin, std::size_t arenaSize);

  static std::size_t nodeSizeFor(std::size_t request);
  static Node* nodeAt(void* base, std::size_t offset);
  static Node* nodeOf(const void* payload);
  static void* payloadOf(Node* node);

  Node* findFit(std::size_t need, bool fromEnd) const;
  Node* take(Node* node, std::size_t need, bool fromEnd);
  Node* alignTaken(Node* node, std::size_t alignment, std::size_t keep);
  Node* liveNode(void* p, Node** before, Node** after) const;
  void freeNeighbours(const Node* node, Node** before, Node** after) const;
  void unlink(Node* node);
  void replace(Node* old, Node* with);
  void insertFree(Node* node, Node* before, Node* after);
  void giveBack(Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::size_t freeBytes_ = 0;
  unsigned char* arenaBegin_ = nullptr;
  unsigned char* arenaEnd_ = nullptr;
};

}  // namespace mk::sound
