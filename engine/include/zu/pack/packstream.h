#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/pack/key.h"
#include "zu/pack/packformat.h"

// The byte sink of every zpk producer, with the token writers that encode one token each in its
// canonical (smallest) form. Positions are byte offsets from the first byte the stream received, so
// array and blob alignment is relative to the start of the pack buffer.
class zuPackStream {
public:
  virtual ~zuPackStream() = default;
  // Appends `length` bytes (null data reserves room without copying) and returns the new position.
  virtual int32_t write(const void* data, int32_t length) = 0;
  // Moves the write position within the room already written or reserved; returns it.
  virtual int32_t seek(int32_t position) = 0;
  virtual int32_t tell() = 0;

  int32_t writeNull();
  int32_t writeEnd();
  int32_t writeBool(bool value);
  int32_t writeInt(int64_t value);
  int32_t writeUInt(uint64_t value);
  int32_t writeFloat(float value, int precision = zuPackPrecision::SMALLEST);
  int32_t writeDouble(double value, int precision = zuPackPrecision::SMALLEST);
  int32_t writeVector(const float v[4], int precision = zuPackPrecision::SMALLEST);
  // STRING with the text and its zero; null or empty text gives STRING and one zero byte. Shift-JIS
  // input (given, or detected with DETECT) is converted to UTF-8 first.
  int32_t writeString(const char* text, int encoding = zuPackEncoding::UTF8);
  // The same for a text of known length; the text ends at its first zero byte, if any.
  int32_t writeString(const char* text, size_t length, int encoding);
  int32_t writeKey(const zuKey& key);
  int32_t writeTag(const zuKey& key);
  int32_t writeAnchor(const zuKey& key);
  int32_t writeAlias(const zuKey& key);
  int32_t beginList(uint32_t count);
  int32_t beginDict(uint32_t count, bool sorted = false);
  int32_t writePadding(int32_t position, uint32_t alignment);
  int32_t writeArrayHeader(uint32_t count, uint8_t elementCode, uint32_t elementSize);
  int32_t writeBoolArray(const uint8_t* values, uint32_t count);
  // width 0 picks the smallest element width that holds every value; 1, 2, 4, 8 force one.
  int32_t writeIntArray(const int64_t* values, uint32_t count, int width = 0);
  int32_t writeUIntArray(const uint32_t* values, uint32_t count, int width = 0);
  int32_t writeUInt64Array(const uint64_t* values, uint32_t count, int width = 0);
  int32_t writeFloatArray(const float* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  int32_t writeDoubleArray(const double* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  // `values` holds 4 x count floats.
  int32_t writeVectorArray(const float* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  // Returns the alignment class actually encoded, or -1 when the blob is refused (too long).
  int writeBlob(const void* data, uint32_t length, int alignClass = 0);

  // Text forms of scalars (JSON, YAML, JSON-RPC parameters): exactly one value for any text; a text
  // that is no word, number or typed NAME SIZE ( CONTENT ) form is written as a string.
  int32_t writeScalarText(const char* text);
  // A typed form; false (nothing written) when the form is declined.
  bool writeTypedText(const char* content, const char* name, const char* size);
  bool writeBoolText(const char* content, const char* size);
  bool writeIntText(const char* content, const char* size);
  bool writeUIntText(const char* content, const char* size);
  bool writeFloatText(const char* content, const char* size);
  bool writeVectorText(const char* content, const char* size);
  bool writeBlobText(const char* content, const char* size);

private:
  int32_t writeKeyLike_(uint8_t textKind, uint8_t hashKind, const zuKey& key);
};

// The canonical (smallest) token of an integer, or of a float at a precision (SMALLEST picks it), put
// in `out`; returns its length (0 for an unknown precision). The stream's writeInt and writeDouble
// write these.
int zuPackEncodeInt(int64_t value, uint8_t out[9]);
int zuPackEncodeDouble(double value, int precision, uint8_t out[9]);

// A stream over caller memory that copies a write only when it fits whole, and counts every byte, so
// that the final position is the size the pack needs. A null range only measures.
class zuPackRangeStream final : public zuPackStream {
public:
  zuPackRangeStream(void* begin, size_t size) : begin_(static_cast<uint8_t*>(begin)), size_(begin ? size : 0) {}

  int32_t write(const void* data, int32_t length) override {
    if (length <= 0) return tell();
    if (begin_ && data && uint64_t(position_) + uint64_t(length) <= size_) {
      std::memcpy(begin_ + position_, data, size_t(length));
    }
    position_ += length;
    return tell();
  }
  int32_t seek(int32_t position) override {
    if (position >= 0) position_ = position;
    return tell();
  }
  int32_t tell() override { return int32_t(position_); }

  int64_t position() const { return position_; }

private:
  uint8_t* begin_;
  uint64_t size_;
  int64_t position_ = 0;
};

// Growth of a stream buffer: from `current`, add half again until `needed` is reached, round up to
// 16. Computed in 64 bits; 0 when the result would pass zuPACK_STREAM_MAX_SIZE.
inline constexpr uint64_t zuPACK_STREAM_MAX_SIZE = 0x7FFFFFF0u;
uint64_t zuPackStreamGrowCapacity(uint64_t current, uint64_t needed);

// An output stream that keeps its first N (to N + A - 1) bytes inside itself, with the data start
// aligned to A, and moves to an A-aligned engine allocation when the data outgrows them. Not copied
// or moved while writers are attached. A write that would pass zuPACK_STREAM_MAX_SIZE is refused:
// nothing is written, the position stays and overflowed() turns true.
template <uint32_t N, uint32_t A>
class zuPackWriterInline final : public zuPackStream {
  static_assert((A & (A - 1)) == 0 && A >= 1, "alignment must be a power of two");

public:
  zuPackWriterInline() {
    constexpr uintptr_t BITMASK = A - 1;
    buf_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(inline_) + BITMASK) & ~BITMASK);
    zuASSERT(!(reinterpret_cast<uintptr_t>(buf_) & BITMASK));
    inlineCapacity_ = uint32_t(N + A - uint32_t(buf_ - inline_));
    wp_ = buf_;
  }
  ~zuPackWriterInline() override {
    if (heap_) zuMemoryRelease(heap_);
  }
  zuPackWriterInline(const zuPackWriterInline&) = delete;
  zuPackWriterInline& operator=(const zuPackWriterInline&) = delete;

  int32_t write(const void* data, int32_t len) override {
    if (len == 0) return tell();
    if (!zuASSERT(0 < len)) return tell();
    const uint64_t pos = uint64_t(wp_ - base());
    if (!reserve(pos + uint64_t(len))) return tell();
    if (data) std::memcpy(wp_, data, size_t(len));
    wp_ += len;
    return tell();
  }
  int32_t seek(int32_t position) override {
    if (position < 0 || uint64_t(position) > capacity()) return tell();
    wp_ = base() + position;
    return position;
  }
  int32_t tell() override { return int32_t(wp_ - base()); }

  // Makes room for n bytes in total; false (and overflowed) when n is beyond the cap.
  bool reserve(uint64_t n) {
    if (n <= capacity()) return true;
    return moveToHeap(zuPackStreamGrowCapacity(capacity(), n));
  }
  // The same without the step of growth: room for n bytes and little more.
  bool reserveExactly(uint64_t n) {
    if (n <= capacity()) return true;
    return moveToHeap(n <= zuPACK_STREAM_MAX_SIZE ? (n + 15) & ~uint64_t(15) : 0);
  }
  // Hands the engine block the data lies in (null while they are inline) to the caller, who releases
  // it; the stream starts over empty in its inline bytes.
  uint8_t* releaseHeap() {
    uint8_t* block = heap_;
    heap_ = nullptr;
    heapCapacity_ = 0;
    wp_ = buf_;
    return block;
  }

  uint8_t* base() { return heap_ ? heap_ : buf_; }
  const uint8_t* data() const { return heap_ ? heap_ : buf_; }
  int32_t position() const { return int32_t(wp_ - data()); }
  uint64_t capacity() const { return heap_ ? heapCapacity_ : inlineCapacity_; }
  uint32_t inlineCapacity() const { return inlineCapacity_; }
  bool onHeap() const { return heap_ != nullptr; }
  bool overflowed() const { return overflowed_; }
  zuPackStream& stream() { return *this; }

private:
  // Moves the data to a new block of c bytes (0: beyond the cap).
  bool moveToHeap(uint64_t c) {
    if (c == 0) {
      overflowed_ = true;
      return false;
    }
    uint8_t* block = static_cast<uint8_t*>(zuMemoryAllocate(size_t(c), int(A)));
    if (!block) {
      overflowed_ = true;
      return false;
    }
    const int32_t pos = tell();
    std::memcpy(block, base(), size_t(pos));
    if (heap_) zuMemoryRelease(heap_);
    heap_ = block;
    heapCapacity_ = uint32_t(c);
    wp_ = heap_ + pos;
    return true;
  }

  uint8_t inline_[N + A];
  uint8_t* buf_ = nullptr;  // the aligned start of the inline bytes
  uint8_t* wp_ = nullptr;
  uint8_t* heap_ = nullptr;
  uint32_t inlineCapacity_ = 0;
  uint32_t heapCapacity_ = 0;
  bool overflowed_ = false;
};
