/*
 * Keeps label texts in counted blocks that several holders can share. `create` makes the block
 * with one reference, copies and assignments move the count in steps of 2, and `release` frees the
 * block when the count reaches zero. Bit 0 of the word stays fixed for the block's life and tells
 * `c_str` where the text is.
 */
#include "gui/nutmeg/nmsharedstring.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "gui/nutmeg/nmmemory.h"

namespace nutmeg {

struct NmSharedString::Block {
  uint32_t word;  // bit 0 borrowed, bits 1-31 the count
  union {
    const char* borrowed;
    char owned[1];  // the copy runs on past the end of the struct
  };
};

namespace {
constexpr uint32_t kBorrowedBit = 1;
constexpr uint32_t kOneReference = 2;
}  // namespace

NmSharedString NmSharedString::create(const char* text, bool borrow) {
  if (text == nullptr) text = "";
  const size_t length = borrow ? 0 : std::strlen(text);
  // An owned "abc" needs the offset of `owned` plus 4 bytes, the NUL included.
  const size_t size = borrow ? sizeof(Block) : offsetof(Block, owned) + length + 1;
  auto* block = static_cast<Block*>(NmMemoryObjectAttr::operator new(size));
  NmSharedString result;
  if (block == nullptr) return result;
  block->word = kOneReference | (borrow ? kBorrowedBit : 0);
  if (borrow) {
    block->borrowed = text;
  } else {
    std::memcpy(reinterpret_cast<char*>(block) + offsetof(Block, owned), text, length + 1);
  }
  result.block_ = block;
  return result;
}

void NmSharedString::addRef(Block* block) {
  // The step of 2 leaves bit 0 alone: a borrowed block goes from 3 to 5, from one reference to
  // two.
  if (block != nullptr) block->word += kOneReference;
}

NmSharedString::NmSharedString(const NmSharedString& other) : block_(other.block_) { addRef(block_); }

NmSharedString::NmSharedString(NmSharedString&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

NmSharedString& NmSharedString::operator=(const NmSharedString& other) {
  // Equal blocks need no change of count, which also covers self-assignment.
  if (other.block_ != block_) {
    addRef(other.block_);
    release();
    block_ = other.block_;
  }
  return *this;
}

NmSharedString& NmSharedString::operator=(NmSharedString&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

void NmSharedString::release() {
  Block* block = std::exchange(block_, nullptr);
  if (block == nullptr) return;
  block->word -= kOneReference;
  // The shift drops the borrowed bit, since a borrowed block ends at 1 and not at 0.
  if ((block->word >> 1) == 0) NmMemoryObjectAttr::operator delete(block);
}

const char* NmSharedString::c_str() const {
  if (block_ == nullptr) return "";
  if (block_->word & kBorrowedBit) return block_->borrowed;
  return reinterpret_cast<const char*>(block_) + offsetof(Block, owned);
}

bool NmSharedString::borrowed() const { return block_ != nullptr && (block_->word & kBorrowedBit) != 0; }

uint32_t NmSharedString::refCount() const { return block_ == nullptr ? 0 : block_->word >> 1; }

}  // namespace nutmeg
