#pragma once

#include <cstdint>

namespace nutmeg {

// A reference-counted immutable text for labels. One block from the layer's allocator holds a word
// (bit 0: the text is borrowed; bits 1-31: the reference count) followed either by a pointer to the
// caller's text (borrowed) or by a copy of the text with its NUL. Counts are not atomic: a string is
// used by one thread.
//
// The holder owns one reference: copying it adds one, `release` or destruction drops it, and the
// block is freed with the last one. A borrowed text is never copied or freed and must outlive every
// holder.
class NmSharedString {
 public:
  NmSharedString() = default;
  NmSharedString(const NmSharedString& other);
  NmSharedString(NmSharedString&& other) noexcept;
  NmSharedString& operator=(const NmSharedString& other);
  NmSharedString& operator=(NmSharedString&& other) noexcept;
  ~NmSharedString() { release(); }

  // A holder with one reference. A null text is taken as the empty text. An empty holder is returned
  // when the allocator has no memory.
  static NmSharedString create(const char* text, bool borrow);

  // Drops this holder's reference and empties the holder.
  void release();

  // The text; "" for an empty holder.
  const char* c_str() const;
  bool empty() const { return block_ == nullptr; }
  bool borrowed() const;
  // References held on the block (0 for an empty holder).
  uint32_t refCount() const;

 private:
  struct Block;
  static void addRef(Block* block);
  Block* block_ = nullptr;
};

}  // namespace nutmeg
