#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The record behind an interned string: one engine block of length + 16 bytes (alignment 4), never
// changed after it is made. From `code` on it is a complete pack STRING token (code, text, zero).
struct zuInternedRecord {
  std::atomic<int32_t> count;
  uint32_t hash;    // CRC-32 of the text, seed 0
  int32_t length;   // text bytes without the terminator
  uint8_t code;     // always kStringCode
  char text[3];     // `length` bytes and a zero; the block is sized for the whole text

  static constexpr uint8_t kStringCode = 0xA6;

  void grab() { count.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference and frees the block with the last one; true when it was freed.
  bool release();
};

// The engine's immutable, reference-counted, hashed string; a handle is one pointer and a null handle
// is the empty string (text "", hash 0). While the string cache exists, texts made again within a few
// seconds share one record.
class zuInternedString {
public:
  zuInternedString() = default;
  // Null for a null or empty text.
  zuInternedString(const char* text);
  zuInternedString(const zuInternedString& other);
  zuInternedString(zuInternedString&& other) noexcept;
  ~zuInternedString();
  zuInternedString& operator=(const zuInternedString& other);
  zuInternedString& operator=(zuInternedString&& other) noexcept;

  // The interned string for these bytes (a string of length 0 for length 0, not a null handle).
  static zuInternedString create(const char* text, size_t length);

  // Interns the text (null for a null or empty text), then releases the string held before.
  void assign(const char* text);
  void assign(const char* text, size_t length);

  const char* str() const { return rec_ ? rec_->text : ""; }
  // The stored hash, or a shared 0 for a null handle.
  const uint32_t& hash() const;
  int32_t length() const { return rec_ ? rec_->length : 0; }
  bool isNull() const { return rec_ == nullptr; }
  explicit operator bool() const { return rec_ != nullptr; }
  int32_t referenceCount() const { return rec_ ? rec_->count.load(std::memory_order_acquire) : 0; }
  const zuInternedRecord* record() const { return rec_; }

  // Three-way: bytes over the shorter length, then the shorter string first; null compares as "".
  static int compare(const zuInternedString& a, const zuInternedString& b);
  static zuInternedString concat(const zuInternedString& a, const zuInternedString& b);
  static zuInternedString concat(const zuInternedString& a, const char* b);
  // The n texts (n at least 1; null handles count as empty) with the separator between neighbours;
  // null when the result is empty.
  static zuInternedString join(const char* separator, const zuInternedString* parts, int n);
  // At the first occurrence of the separator: head before it, tail after it (null when nothing
  // follows). Not found: head is s and tail null.
  static void split(const zuInternedString& s, const char* separator, zuInternedString& head,
                    zuInternedString& tail);

  friend zuInternedString operator+(const zuInternedString& a, const zuInternedString& b) { return concat(a, b); }
  friend zuInternedString operator+(const zuInternedString& a, const char* b) { return concat(a, b); }

private:
  // Takes over one reference the caller already counted.
  static zuInternedString adopt(zuInternedRecord* record);

  zuInternedRecord* rec_ = nullptr;
};

// A shared, never-written null handle, for returning a reference to a missing string.
const zuInternedString& zuNullHandle();
