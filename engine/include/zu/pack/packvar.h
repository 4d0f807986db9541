#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "zu/pack/key.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packformat.h"

class zuMemoryBuffer;
class zuPackWriter;

// The engine's universal tree value: a read-only cursor into a zpk token stream, the end of the bytes
// that hold it, and a counted reference to the memory buffer that keeps those bytes alive (null when
// something else keeps them). Every cursor derived from a value shares its buffer and its end, so no
// navigation or read ever leaves the buffer. Lenient readers (to*) return the caller's default for a
// value of another type; strict readers (as*, string, blobData, size) assert and then read what they
// can.
class zuPackVar {
public:
  zuPackVar() = default;
  // A cursor into bytes ending at `end`; grabs the buffer when one is given.
  zuPackVar(const uint8_t* cursor, const uint8_t* end, zuMemoryBuffer* buffer = nullptr);
  zuPackVar(const zuPackVar& other);
  zuPackVar(zuPackVar&& other) noexcept;
  zuPackVar& operator=(const zuPackVar& other);
  zuPackVar& operator=(zuPackVar&& other) noexcept;
  ~zuPackVar();

  // The root of a buffer: at the header's root offset for a pack file, else the first byte.
  static zuPackVar fromBuffer(zuMemoryBuffer* buffer);
  // The root of bytes that the caller keeps alive (no buffer is held).
  static zuPackVar fromBytes(const void* data, size_t size);
  // Copies the bytes into a new 16-byte aligned buffer and places the cursor at its root.
  static zuPackVar copyOf(const void* data, size_t size);
  // The pack that a zuPackFormatter format text and its arguments describe, in a new buffer of exactly
  // its size; an empty value when the format yields nothing.
  static zuPackVar format(const char* format, ...);
  // Runs fn(zuPackWriter&) over an inline stream, closes the writer and copies the bytes into a new
  // buffer that the returned value holds.
  template <class F>
  static zuPackVar fromWriter(F&& fn) {
    using Fn = std::remove_reference_t<F>;
    return fromWriterImpl_([](void* f, zuPackWriter& w) { (*static_cast<Fn*>(f))(w); },
                           const_cast<void*>(static_cast<const void*>(&fn)));
  }

  void resetToRoot();
  void reset();

  const uint8_t* cursor() const { return cursor_; }
  const uint8_t* end() const { return end_; }
  zuMemoryBuffer* buffer() const { return buffer_; }
  // The position of the value itself, after its ANCHOR and TAG wrappers; null when none remains.
  const uint8_t* valuePosition() const;

  // Type and shape.
  int type() const;
  bool isok() const;
  bool isItem() const;
  bool isNull() const { return type() == zuPackTypes::NONE; }
  bool isBool() const { return type() == zuPackTypes::BOOL; }
  bool isFixed() const {
    const int t = type();
    return t == zuPackTypes::INT || t == zuPackTypes::UINT;
  }
  bool isFloat() const { return type() == zuPackTypes::FLOAT; }
  bool isVector() const { return type() == zuPackTypes::VECTOR; }
  bool isString() const { return type() == zuPackTypes::STRING; }
  bool isBlob() const { return type() == zuPackTypes::BLOB; }
  bool isArray() const { return type() == zuPackTypes::ARRAY; }
  bool isList() const { return type() == zuPackTypes::LIST; }
  bool isDict() const { return type() == zuPackTypes::DICT; }
  bool isAlias() const { return type() == zuPackTypes::ALIAS; }
  int64_t size() const;
  int stride() const;
  int subtype() const;
  int floatPrecision() const;

  // Lenient readers.
  bool toBool(bool d = false) const;
  int64_t toInt(int64_t d = 0) const;
  uint64_t toUInt(uint64_t d = 0) const;
  float toFloat(float d = 0.0f) const;
  double toDouble(double d = 0.0) const;
  const char* toString(const char* d = nullptr) const;
  const void* toBlob(const void* d = nullptr) const;

  // Strict readers.
  bool asBool() const;
  int64_t asInt64() const;
  uint64_t asUInt64() const;
  int32_t asInt() const { return static_cast<int32_t>(asInt64()); }
  float asFloat() const;
  double asDouble() const;
  bool asVector(float out[4]) const;
  const char* string() const;
  const void* blobData() const;

  // Items and wrappers.
  zuKey key() const;
  zuPackVar value() const;
  zuKey anchor() const;
  zuKey tag() const;
  zuKey alias() const;

  // Navigation.
  zuPackVar begin() const;
  zuPackVar next() const;
  zuPackVar& operator++();
  zuPackVar advance(int64_t n) const;
  zuPackVar at(int64_t n) const;
  zuPackVar find(const zuKey& key) const;
  zuPackVar findValue(const zuKey& key) const;
  int copyTo(int32_t* dst, int start, int count) const;
  int copyTo(uint32_t* dst, int start, int count) const;
  int copyTo(float* dst, int start, int count) const;
  int copyTo(double* dst, int start, int count) const;
  int copyTo(const char** dst, int start, int count) const;
  int copyTo(int64_t* dst, int start, int count) const;
  int copyTo(bool* dst, int start, int count) const;
  // A new 16-byte aligned buffer holding the value (TAG kept, ANCHOR dropped); the returned value
  // holds it. Null for no value.
  zuPackVar copyToMemory() const;
  // Whether the whole value is well formed within the buffer (bounded depth).
  bool validate(int maxDepth = zuPACK_MAX_DEPTH) const;

  bool operator==(const zuPackVar& other) const { return cursor_ == other.cursor_; }

private:
  static zuPackVar fromWriterImpl_(void (*call)(void*, zuPackWriter&), void* fn);
  zuPackVar derived_(const uint8_t* p) const { return zuPackVar(p, end_, buffer_); }

  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  zuMemoryBuffer* buffer_ = nullptr;
};

// Positions of a list's elements, indexed lazily as they are asked for. Holds positions into a stream
// that the caller keeps alive (through `list`).
class zuPackListIndex {
public:
  explicit zuPackListIndex(const zuPackVar& list);
  zuPackVar at(int64_t i);
  int64_t count() const { return count_; }

private:
  zuPackVar list_;
  int64_t count_ = 0;
  std::vector<const uint8_t*> positions_;
  zuPackVar scan_;
};

// Item values of a dictionary by key hash, indexed lazily: each item is stepped over once however
// many lookups follow.
class zuPackDictIndex {
public:
  explicit zuPackDictIndex(const zuPackVar& dict);
  zuPackVar find(const zuKey& key);
  void indexAll();

private:
  zuPackVar dict_;
  std::map<uint32_t, const uint8_t*> values_;
  zuPackVar scan_;
};
