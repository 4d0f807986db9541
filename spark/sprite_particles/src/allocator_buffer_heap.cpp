/*
 * Carves blocks out of one buffer whose tags form a chain from begin_ to end_: adding a tag's size
 * leads to the next tag, subtracting its previousSize to the one before. allocate takes the first
 * free block that fits, seen from the chosen end, and splits it when the rest can stand alone.
 * release merges with both neighbours, so two free blocks never lie side by side. After attach,
 * sizes change through setSize, which keeps the following tag's previousSize in step. freeBytes_
 * counts free blocks with their tags.
 */
#include "spark/sprite_particles/src/allocator_buffer_heap.h"

namespace sprite_particles {

// The tag before every block: its size with the tag (a multiple of 16; bit 0 set while in use) and
// the size of the block just before it in the buffer (0 for the first block).
struct BufferHeap::Tag {
  uint64_t sizeAndUse;
  uint64_t previousSize;
};

// A free block keeps its list links where its contents would be.
struct BufferHeap::FreeLinks {
  // Together with the 16-byte tag these links fill 32 bytes, so no block may be smaller than
  // kMinimumBlock.
  Tag* previous;
  Tag* next;
};

static_assert(sizeof(uint64_t) * 2 == BufferHeap::kTagBytes);

namespace {

constexpr uint64_t kInUse = 1;

uint64_t sizeOf(const void* tag) { return *static_cast<const uint64_t*>(tag) & ~kInUse; }
bool inUse(const void* tag) { return (*static_cast<const uint64_t*>(tag) & kInUse) != 0; }

uint64_t roundUp16(uint64_t value) { return (value + 15) & ~uint64_t(15); }

}  // namespace

bool BufferHeap::attach(void* buffer, uint64_t size) {
  begin_ = end_ = nullptr;
  firstFree_ = lastFree_ = nullptr;
  freeBytes_ = 0;
  if (buffer == nullptr) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  // For a buffer of 100 bytes at 0x1008 the start becomes 0x1010, the end 0x106C becomes 0x1060,
  // and 80 bytes remain.
  uintptr_t alignedStart = (start + 15) & ~uintptr_t(15);
  uintptr_t alignedEnd = (start + size) & ~uintptr_t(15);
  if (alignedEnd < alignedStart || alignedEnd - alignedStart < kMinimumBlock) return false;
  begin_ = reinterpret_cast<uint8_t*>(alignedStart);
  end_ = reinterpret_cast<uint8_t*>(alignedEnd);
  Tag* whole = reinterpret_cast<Tag*>(begin_);
  whole->sizeAndUse = capacity();
  whole->previousSize = 0;
  linkInOrder(whole);
  freeBytes_ = capacity();
  return true;
}

BufferHeap::Tag* BufferHeap::tagOf(const void* block) const {
  return reinterpret_cast<Tag*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block)) - kTagBytes);
}

BufferHeap::Tag* BufferHeap::nextTag(Tag* tag) const {
  uint8_t* next = reinterpret_cast<uint8_t*>(tag) + sizeOf(tag);
  return next < end_ ? reinterpret_cast<Tag*>(next) : nullptr;
}

BufferHeap::Tag* BufferHeap::previousTag(Tag* tag) const {
  if (tag->previousSize == 0) return nullptr;
  return reinterpret_cast<Tag*>(reinterpret_cast<uint8_t*>(tag) - tag->previousSize);
}

// Keeps the use bit, so sizeAndUse must be valid beforehand: allocate zeroes that word in a
// freshly cut tag, whose memory may hold old contents.
void BufferHeap::setSize(Tag* tag, uint64_t size) {
  tag->sizeAndUse = size | (tag->sizeAndUse & kInUse);
  if (Tag* next = nextTag(tag)) next->previousSize = size;
}

void BufferHeap::unlink(Tag* tag) {
  FreeLinks* links = reinterpret_cast<FreeLinks*>(tag + 1);
  if (links->previous != nullptr) {
    reinterpret_cast<FreeLinks*>(links->previous + 1)->next = links->next;
  } else {
    firstFree_ = links->next;
  }
  if (links->next != nullptr) {
    reinterpret_cast<FreeLinks*>(links->next + 1)->previous = links->previous;
  } else {
    lastFree_ = links->previous;
  }
}

void BufferHeap::linkInOrder(Tag* tag) {
  // Walk from the nearer end of the list; blocks released soon after they were taken sit near it.
  Tag* after = nullptr;  // the free block just below `tag`
  // Above the last free block no walk is needed. Below the first one, `after` stays null and the
  // block becomes the new head.
  if (lastFree_ != nullptr && tag > lastFree_) {
    after = lastFree_;
  } else if (firstFree_ != nullptr && tag > firstFree_) {
    uintptr_t address = reinterpret_cast<uintptr_t>(tag);
    // The tag lies between the first and the last free block here, so either walk stops before it
    // runs off the list.
    bool fromTop = address - reinterpret_cast<uintptr_t>(firstFree_) >
                   reinterpret_cast<uintptr_t>(lastFree_) - address;
    if (fromTop) {
      after = lastFree_;
      while (after > tag) after = reinterpret_cast<FreeLinks*>(after + 1)->previous;
    } else {
      after = firstFree_;
      for (;;) {
        Tag* next = reinterpret_cast<FreeLinks*>(after + 1)->next;
        if (next == nullptr || next > tag) break;
        after = next;
      }
    }
  }
  FreeLinks* links = reinterpret_cast<FreeLinks*>(tag + 1);
  links->previous = after;
  links->next = after != nullptr ? reinterpret_cast<FreeLinks*>(after + 1)->next : firstFree_;
  if (links->previous != nullptr) {
    reinterpret_cast<FreeLinks*>(links->previous + 1)->next = tag;
  } else {
    firstFree_ = tag;
  }
  if (links->next != nullptr) {
    reinterpret_cast<FreeLinks*>(links->next + 1)->previous = tag;
  } else {
    lastFree_ = tag;
  }
}

void* BufferHeap::allocate(uint64_t size, bool fromTop) {
  // Bounding the size first keeps the addition and the rounding below from wrapping.
  if (begin_ == nullptr || size > capacity()) return nullptr;
  uint64_t need = roundUp16(size + kTagBytes);
  if (need < kMinimumBlock) need = kMinimumBlock;

  Tag* found = fromTop ? lastFree_ : firstFree_;
  while (found != nullptr && sizeOf(found) < need) {
    FreeLinks* links = reinterpret_cast<FreeLinks*>(found + 1);
    found = fromTop ? links->previous : links->next;
  }
  if (found == nullptr) return nullptr;

  uint64_t spare = sizeOf(found) - need;
  Tag* taken = found;
  // Sizes are multiples of 16, so a smaller rest is 0 or 16 bytes. It could not hold a tag and
  // links and stays with the block handed out.
  if (spare >= kMinimumBlock) {
    // With a free block of 256 bytes and a need of 144, this keeps 112 bytes free at the start and
    // hands out the 144 from offset 112 on.
    if (fromTop) {
      // The free block keeps its place in the list; its upper part is handed out.
      setSize(found, spare);
      taken = reinterpret_cast<Tag*>(reinterpret_cast<uint8_t*>(found) + spare);
      taken->sizeAndUse = 0;
      taken->previousSize = spare;
      setSize(taken, need);
    } else {
      FreeLinks links = *reinterpret_cast<FreeLinks*>(found + 1);
      setSize(found, need);
      Tag* rest = reinterpret_cast<Tag*>(reinterpret_cast<uint8_t*>(found) + need);
      rest->sizeAndUse = 0;
      rest->previousSize = need;
      setSize(rest, spare);
      // The rest takes the taken block's place in the list: the address order holds.
      *reinterpret_cast<FreeLinks*>(rest + 1) = links;
      if (links.previous != nullptr) {
        reinterpret_cast<FreeLinks*>(links.previous + 1)->next = rest;
      } else {
        firstFree_ = rest;
      }
      if (links.next != nullptr) {
        reinterpret_cast<FreeLinks*>(links.next + 1)->previous = rest;
      } else {
        lastFree_ = rest;
      }
    }
  } else {
    unlink(found);
  }
  taken->sizeAndUse |= kInUse;
  // The tag's real size, not `need`: without a split it can be 16 bytes larger.
  freeBytes_ -= sizeOf(taken);
  return taken + 1;
}

// The order of the checks matters, as each one permits the next read: bounds and alignment before
// this tag, the size against the end before the following tag, the address before the preceding
// tag.
bool BufferHeap::owns(const void* block) const {
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  if (begin_ == nullptr || bytes < begin_ + kTagBytes || bytes >= end_) return false;
  if ((reinterpret_cast<uintptr_t>(bytes) & 15) != 0) return false;
  Tag* tag = tagOf(block);
  uint64_t size = sizeOf(tag);
  if (!inUse(tag) || size < kMinimumBlock || (size & 15) != 0) return false;
  if (size > uint64_t(end_ - reinterpret_cast<uint8_t*>(tag))) return false;
  // The neighbours' tags must agree with this one.
  Tag* next = nextTag(tag);
  if (next != nullptr && next->previousSize != size) return false;
  Tag* previous = previousTag(tag);
  if (previous == nullptr) return reinterpret_cast<uint8_t*>(tag) == begin_;
  return reinterpret_cast<uint8_t*>(previous) >= begin_ && sizeOf(previous) == tag->previousSize;
}

bool BufferHeap::release(void* block) {
  if (!owns(block)) return false;
  Tag* tag = tagOf(block);
  // With the use bit cleared, a second release is refused by owns while this tag stays as it is.
  // Only this block's size is added, since free neighbours are counted already.
  tag->sizeAndUse &= ~kInUse;
  freeBytes_ += sizeOf(tag);

  // Example: 48 bytes released between 64 free below and 32 free above become 80 first, then the
  // block below grows to 144. `next` must leave the list before this block swallows its tag.
  Tag* next = nextTag(tag);
  if (next != nullptr && !inUse(next)) {
    unlink(next);
    setSize(tag, sizeOf(tag) + sizeOf(next));
  }
  Tag* previous = previousTag(tag);
  if (previous != nullptr && !inUse(previous)) {
    // The block below is listed already; it grows over this one.
    setSize(previous, sizeOf(previous) + sizeOf(tag));
    return true;
  }
  linkInOrder(tag);
  return true;
}

uint64_t BufferHeap::largestFreeBlock() const {
  uint64_t largest = 0;
  for (Tag* tag = firstFree_; tag != nullptr; tag = reinterpret_cast<FreeLinks*>(tag + 1)->next) {
    if (sizeOf(tag) > largest) largest = sizeOf(tag);
  }
  // A request of exactly this size uses up the whole block: with the tag added it is already a
  // multiple of 16.
  return largest > kTagBytes ? largest - kTagBytes : 0;
}

uint32_t BufferHeap::freeBlockCount() const {
  uint32_t count = 0;
  for (Tag* tag = firstFree_; tag != nullptr; tag = reinterpret_cast<FreeLinks*>(tag + 1)->next) ++count;
  return count;
}

}  // namespace sprite_particles
