#include "mkmedia/src/sound/util/memorymanager.h"

#include <cstring>
#include <new>

namespace mk::sound {

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::uintptr_t alignUp(std::uintptr_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
}

}  // namespace

MemoryManager* MemoryManager::create(void* block, std::size_t size) {
  static_assert(sizeof(MemoryManager) + alignof(MemoryManager) <= kBookkeeping);
  if (block == nullptr || size < kBookkeeping + kHeader + kMinNode + kGranule) return nullptr;
  const std::uintptr_t base = address(block);
  const std::uintptr_t end = base + size;
  if (end < base) return nullptr;
  // Nodes start 8 bytes past a 16-byte boundary and are whole granules long, so every payload
  // (just past a 24-byte header) falls on a 16-byte boundary.
  const std::uintptr_t first = alignUp(base + kBookkeeping + kHeader, kGranule) - kHeader;
  if (first >= end) return nullptr;
  const std::size_t arena = (end - first) & ~(kGranule - 1);
  if (arena < kMinNode) return nullptr;
  void* at = reinterpret_cast<void*>(alignUp(base, alignof(MemoryManager)));
  return new (at) MemoryManager(reinterpret_cast<unsigned char*>(first), arena);
}

MemoryManager::MemoryManager(unsigned char* arenaBegin, std::size_t arenaSize)
    : count_(1), capacity_(arenaSize), freeBytes_(arenaSize), arenaBegin_(arenaBegin),
      arenaEnd_(arenaBegin + arenaSize) {
  Node* node = nodeAt(arenaBegin, 0);
  node->prev = nullptr;
  node->next = nullptr;
  node->size = arenaSize;
  head_ = node;
  tail_ = node;
}

// The request is rounded up by adding 23 and clearing the bits of 23 (a multiple of 8 not below it),
// then the header is added and the node rounded to whole granules.
std::size_t MemoryManager::nodeSizeFor(std::size_t request) {
  const std::size_t payload = (request + 23) & ~static_cast<std::size_t>(23);
  return alignUp(payload + kHeader, kGranule);
}

MemoryManager::Node* MemoryManager::nodeAt(void* base, std::size_t offset) {
  return reinterpret_cast<Node*>(static_cast<unsigned char*>(base) + offset);
}

MemoryManager::Node* MemoryManager::nodeOf(const void* payload) {
  return reinterpret_cast<Node*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(payload)) - kHeader);
}

void* MemoryManager::payloadOf(Node* node) { return reinterpret_cast<unsigned char*>(node) + kHeader; }

bool MemoryManager::contains(const void* p) const {
  return address(p) >= address(arenaBegin_) && address(p) < address(arenaEnd_);
}

std::size_t MemoryManager::blockCapacity(const void* p) { return nodeOf(p)->size - kHeader; }

void* MemoryManager::allocate(std::size_t size, bool fromEnd, std::size_t alignment) {
  if (alignment == 0) alignment = kGranule;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  if (size > capacity_ || alignment > capacity_) return nullptr;
  const std::size_t keep = nodeSizeFor(size);
  const bool realign = alignment > kGranule;
  // Room to slide the block up to the boundary and give the skipped bytes back as a node of their own.
  const std::size_t need = realign ? alignUp(keep + 2 * alignment + kHeader, kGranule) : keep;
  Node* node = findFit(need, fromEnd);
  if (node == nullptr) return nullptr;
  node = take(node, need, fromEnd);
  if (realign) node = alignTaken(node, alignment, keep);
  return payloadOf(node);
}

void* MemoryManager::allocateZeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > capacity_ / size) return nullptr;
  void* p = allocate(count * size);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

void* MemoryManager::reallocate(void* p, std::size_t size) {
  if (size == 0) {
    free(p);
    return nullptr;
  }
  if (p == nullptr) return allocate(size);
  Node* before = nullptr;
  Node* after = nullptr;
  Node* node = liveNode(p, &before, &after);
  if (node == nullptr || size > capacity_) return nullptr;
  const std::size_t need = nodeSizeFor(size);
  if (node->size >= need) return p;

  if (after != nullptr && address(node) + node->size == address(after) && node->size + after->size >= need) {
    const std::size_t total = node->size + after->size;
    const std::size_t left = total - need;
    if (left >= kMinSplit) {
      Node* rest = nodeAt(node, need);
      std::size_t afterSize = after->size;
      replace(after, rest);
      rest->size = left;
      freeBytes_ -= afterSize - left;
      node->size = need;
    } else {
      unlink(after);
      freeBytes_ -= after->size;
      node->size = total;
    }
    return p;
  }

  void* moved = allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, node->size - kHeader);
  giveBack(node);
  return moved;
}

bool MemoryManager::free(void* p) {
  if (p == nullptr) return true;
  Node* before = nullptr;
  Node* after = nullptr;
  Node* node = liveNode(p, &before, &after);
  if (node == nullptr) return false;
  insertFree(node, before, after);
  return true;
}

MemoryManager::Node* MemoryManager::findFit(std::size_t need, bool fromEnd) const {
  if (fromEnd) {
    for (Node* n = tail_; n != nullptr; n = n->prev)
      if (n->size >= need) return n;
  } else {
    for (Node* n = head_; n != nullptr; n = n->next)
      if (n->size >= need) return n;
  }
  return nullptr;
}

MemoryManager::Node* MemoryManager::take(Node* node, std::size_t need, bool fromEnd) {
  const std::size_t left = node->size - need;
  if (left < kMinSplit) {
    unlink(node);
    freeBytes_ -= node->size;
    return node;
  }
  freeBytes_ -= need;
  if (!fromEnd) {
    Node* rest = nodeAt(node, need);
    replace(node, rest);
    rest->size = left;
    node->size = need;
    return node;
  }
  node->size = left;
  Node* taken = nodeAt(node, left);
  taken->size = need;
  return taken;
}

// Slides a freshly taken node up so that its payload meets the alignment, giving back the skipped
// leading gap and whatever the block does not need at its end.
MemoryManager::Node* MemoryManager::alignTaken(Node* node, std::size_t alignment, std::size_t keep) {
  const std::uintptr_t payload = address(payloadOf(node));
  std::uintptr_t aligned = alignUp(payload, alignment);
  if (aligned != payload && aligned - payload < kMinNode) aligned += alignment;
  const std::size_t gap = aligned - payload;
  if (gap != 0) {
    Node* moved = nodeAt(node, gap);
    moved->size = node->size - gap;
    node->size = gap;
    giveBack(node);
    node = moved;
  }
  if (node->size - keep >= kMinSplit) {
    Node* tail = nodeAt(node, keep);
    tail->size = node->size - keep;
    node->size = keep;
    giveBack(tail);
  }
  return node;
}

// The node of a live block with its free neighbours, or null when p is no live block of this arena.
MemoryManager::Node* MemoryManager::liveNode(void* p, Node** before, Node** after) const {
  if (address(p) % kGranule != 0) return nullptr;
  if (address(p) < address(arenaBegin_) + kHeader || address(p) >= address(arenaEnd_)) return nullptr;
  Node* node = nodeOf(p);
  const std::size_t size = node->size;
  if (size < kMinNode || size % kGranule != 0 || size > address(arenaEnd_) - address(node)) return nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  freeNeighbours(node, &prev, &next);
  if (prev != nullptr && address(prev) + prev->size > address(node)) return nullptr;
  if (next != nullptr && address(node) + size > address(next)) return nullptr;
  *before = prev;
  *after = next;
  return node;
}

void MemoryManager::unlink(Node* node) {
  if (node->prev != nullptr) node->prev->next = node->next; else head_ = node->next;
  if (node->next != nullptr) node->next->prev = node->prev; else tail_ = node->prev;
  --count_;
}

// Puts `with` in the list where `old` was; the two may overlap, so old's links are read first.
void MemoryManager::replace(Node* old, Node* with) {
  Node* prev = old->prev;
  Node* next = old->next;
  with->prev = prev;
  with->next = next;
  if (prev != nullptr) prev->next = with; else head_ = with;
  if (next != nullptr) next->prev = with; else tail_ = with;
}

void MemoryManager::insertFree(Node* node, Node* before, Node* after) {
  freeBytes_ += node->size;
  if (before != nullptr && address(before) + before->size == address(node)) {
    before->size += node->size;
    node = before;
  } else {
    node->prev = before;
    node->next = after;
    if (before != nullptr) before->next = node; else head_ = node;
    if (after != nullptr) after->prev = node; else tail_ = node;
    ++count_;
  }
  if (after != nullptr && address(node) + node->size == address(after)) {
    node->size += after->size;
    unlink(after);
  }
}

// The free nodes on either side of `node` in the address-ordered list (null at either end).
void MemoryManager::freeNeighbours(const Node* node, Node** before, Node** after) const {
  Node* prev = nullptr;
  Node* next = head_;
  while (next != nullptr && address(next) < address(node)) {
    prev = next;
    next = next->next;
  }
  *before = prev;
  *after = next;
}

void MemoryManager::giveBack(Node* node) {
  Node* prev = nullptr;
  Node* next = nullptr;
  freeNeighbours(node, &prev, &next);
  insertFree(node, prev, next);
}

}  // namespace mk::sound
