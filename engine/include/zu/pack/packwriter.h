#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/pack/key.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"

// Builds a zpk pack value by value on a zuPackStream: keeps the stack of open containers, writes each
// container header with its announced maximum and patches the real count when it closes, ends every
// container and the top level with END, and places a pending anchor and tag before the next value.
// It never writes a file header (see zuPackFileHeaderWriter).
class zuPackWriter {
public:
  struct Frame {
    uint32_t type = zuPackTypes::NONE;  // NONE, LIST or DICT
    uint8_t sorted = 0;
    uint32_t depth = 0;    // stream position of the container's header code byte
    uint32_t maxsize = 0;  // the count announced in the header
    uint32_t count = 0;    // values begun in this container (top level: since the last finish)
  };

  class ListScope {
  public:
    ListScope(zuPackWriter& w, uint32_t maxsize = 0x7FFFFFFF);
    ListScope(zuPackWriter* w, uint32_t maxsize = 0x7FFFFFFF);
    ~ListScope();
    ListScope(const ListScope&) = delete;
    ListScope& operator=(const ListScope&) = delete;
    ListScope(ListScope&& other) noexcept : pkw_(other.pkw_), depth_(other.depth_) { other.pkw_ = nullptr; }

  private:
    zuPackWriter* pkw_;
    int32_t depth_;
  };

  class DictScope {
  public:
    DictScope(zuPackWriter& w, uint32_t maxsize = 0x7FFFFFFF, bool sorted = false);
    DictScope(zuPackWriter* w, uint32_t maxsize = 0x7FFFFFFF, bool sorted = false);
    ~DictScope();
    DictScope(const DictScope&) = delete;
    DictScope& operator=(const DictScope&) = delete;
    DictScope(DictScope&& other) noexcept : pkw_(other.pkw_), depth_(other.depth_) { other.pkw_ = nullptr; }

  private:
    zuPackWriter* pkw_;
    int32_t depth_;
  };

  explicit zuPackWriter(zuPackStream* stream = nullptr);
  explicit zuPackWriter(zuPackStream& stream) : zuPackWriter(&stream) {}
  ~zuPackWriter();
  zuPackWriter(const zuPackWriter&) = delete;
  zuPackWriter& operator=(const zuPackWriter&) = delete;

  // Closes everything open on the current stream, then attaches the given one (null detaches).
  void reset(zuPackStream* stream);
  zuPackStream* stream() const { return stream_; }
  int32_t depth() const { return int32_t(current_.depth); }
  // Number of open containers.
  size_t level() const { return stack_.size(); }
  const Frame& current() const { return current_; }

  int32_t beginList(uint32_t maxsize = 0x7FFFFFFF);
  int32_t beginDict(uint32_t maxsize = 0x7FFFFFFF, bool sorted = false);
  void end();

  void writeKey(const zuKey& key);
  void writeItem(const zuKey& key, const zuPackVar& value, const zuPackNameTable* names = nullptr);
  void setAnchor(const zuKey& key);
  void setTag(const zuKey& key);
  void writePackVar(const zuPackVar& value, const zuPackNameTable* names = nullptr);

  void writeNull();
  void writeBool(bool value);
  void writeInt(int64_t value);
  void writeUInt(uint64_t value);
  void writeFloat(float value, int precision = zuPackPrecision::SMALLEST);
  void writeDouble(double value, int precision = zuPackPrecision::SMALLEST);
  void writeVector(const float v[4], int precision = zuPackPrecision::SMALLEST);
  void writeString(const char* text, int encoding = zuPackEncoding::UTF8);
  void writeString(const char* text, size_t length, int encoding);
  void writeAlias(const zuKey& key);
  void writeBoolArray(const uint8_t* values, uint32_t count);
  void writeIntArray(const int64_t* values, uint32_t count, int width = 0);
  void writeUIntArray(const uint32_t* values, uint32_t count, int width = 0);
  void writeUInt64Array(const uint64_t* values, uint32_t count, int width = 0);
  void writeFloatArray(const float* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  void writeDoubleArray(const double* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  void writeVectorArray(const float* values, uint32_t count, int precision = zuPackPrecision::SMALLEST);
  int writeBlob(const void* data, uint32_t length, int alignClass = 0);

  // Counts a value and writes the pending anchor and tag before it. Public for producers that write
  // a value's tokens straight to the stream.
  void beginValue_();

private:
  // A pending anchor or tag: the interned name (text form; null for an empty name), or no name (hash
  // form). It exists exactly when `key` is non-zero.
  struct PendingKey {
    zuInternedString name;
    bool hasText = false;
    uint32_t key = 0;
    zuKey asKey() const { return hasText ? zuKey::withHash(name.str(), key) : zuKey::fromHash(key); }
    void clear() {
      name = zuInternedString();
      hasText = false;
      key = 0;
    }
  };

  int32_t push_();
  void pop_();
  void closeContainer_();
  void finishTopLevel_();
  static void setPending_(PendingKey& pending, const zuKey& key);
  void copyStructured_(const zuPackVar& value, const zuPackNameTable& names, int depth);
  void writeInvalid_();

  zuPackStream* stream_ = nullptr;
  zuArray<Frame, 8> stack_;  // enclosing containers, innermost last
  Frame current_;
  int32_t attachPosition_ = -1;
  PendingKey anchor_;
  PendingKey tag_;
};

// A writer with an open root dictionary, for replies built as {"value": ...}. Destruction closes the
// root dictionary and then the writer.
class zuPackWriterScope {
public:
  explicit zuPackWriterScope(zuPackStream* stream);
  ~zuPackWriterScope();
  zuPackWriter& writer() { return writer_; }
  zuPackWriter::DictScope valueDict();
  zuPackWriter::ListScope valueList();

private:
  zuPackWriter writer_;
  std::optional<zuPackWriter::DictScope> root_;
};

// Writes a pack file onto a stream: leaves room for the 16-byte header, and finish() writes the header
// with the total size (mod 2^24) and root offset 16, then returns the stream position to the end.
class zuPackFileHeaderWriter {
public:
  explicit zuPackFileHeaderWriter(zuPackStream& stream);
  void finish();

private:
  zuPackStream& stream_;
  int32_t start_;
};
