#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::db {

// A slot thumbnail as the save service and the game hand it over: three texts of at most 127
// characters, a value and an optional pixel block (owned by whoever holds the record).
struct ThumbnailInfo {
  static constexpr size_t kTextBytes = 128;
  char texts[3][kTextBytes] = {};
  int64_t value = 0;
  uint8_t* pixels = nullptr;
  uint32_t pixelLength = 0;
};

class DatabaseObjectInteger;
class DatabaseObjectString;
class DatabaseObjectThumbnail;
class DatabaseObjectRawPixel;

// A named value of a save area, allocated from the GUI layer's memory space (a new-expression
// yields null when the space has no memory). Payloads are big-endian.
class DatabaseObject : public nutmeg::NmMemoryObjectAttr {
 public:
  enum Type : int { kInteger = 1, kString = 2, kThumbnail = 3, kRawPixel = 4 };

  DatabaseObject() = default;
  virtual ~DatabaseObject() = default;

  virtual int getType() const = 0;
  virtual size_t getSize() const = 0;
  virtual int getVersion() const { return 1; }
  // Writes getSize() bytes at the buffer.
  virtual void write(uint8_t* buffer) const = 0;
  // Reads a payload of `size` bytes; false when it does not have this kind's shape.
  virtual bool read(const uint8_t* buffer, size_t size) = 0;
  virtual DatabaseObjectThumbnail* asThumbnail() { return nullptr; }
  virtual DatabaseObjectString* asString() { return nullptr; }
  virtual DatabaseObjectInteger* asInteger() { return nullptr; }
  virtual DatabaseObjectRawPixel* asRawPixel() { return nullptr; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

class DatabaseObjectInteger final : public DatabaseObject {
 public:
  int getType() const override { return kInteger; }
  size_t getSize() const override { return 8; }
  void write(uint8_t* buffer) const override;
  bool read(const uint8_t* buffer, size_t size) override;
  DatabaseObjectInteger* asInteger() override { return this; }

  int64_t value = 0;
};

class DatabaseObjectString final : public DatabaseObject {
 public:
  int getType() const override { return kString; }
  size_t getSize() const override { return text.size() + 1; }
  void write(uint8_t* buffer) const override;
  bool read(const uint8_t* buffer, size_t size) override;
  DatabaseObjectString* asString() override { return this; }

  std::string text;
};

class DatabaseObjectThumbnail final : public DatabaseObject {
 public:
  DatabaseObjectThumbnail() = default;
  ~DatabaseObjectThumbnail() override;

  int getType() const override { return kThumbnail; }
  size_t getSize() const override;
  void write(uint8_t* buffer) const override;
  bool read(const uint8_t* buffer, size_t size) override;
  DatabaseObjectThumbnail* asThumbnail() override { return this; }

  // Texts (cut to 127 characters) and value copied; the pixel block copied into one of its own.
  void assign(const ThumbnailInfo& info);
  // Texts and value copied into the record; the record's pixel pointer is left alone.
  void copyTextsTo(ThumbnailInfo& info) const;
  // Hands the pixel block to the caller (who frees it with releasePixels); none remains here.
  uint8_t* takePixels(uint32_t* length);
  static void releasePixels(uint8_t* pixels);

  const char* text(int i) const { return texts_[i]; }
  int64_t value() const { return value_; }
  const uint8_t* pixels() const { return pixels_; }
  uint32_t pixelLength() const { return pixelLength_; }

 private:
  void setPixels(const uint8_t* data, uint32_t length);

  char texts_[3][ThumbnailInfo::kTextBytes] = {};
  int64_t value_ = 0;
  uint8_t* pixels_ = nullptr;
  uint32_t pixelLength_ = 0;
};

class DatabaseObjectRawPixel final : public DatabaseObject {
 public:
  static constexpr size_t kWords = 614400;
  static constexpr size_t kBytes = kWords * 8;

  DatabaseObjectRawPixel();
  int getType() const override { return kRawPixel; }
  size_t getSize() const override { return kBytes; }
  void write(uint8_t* buffer) const override;
  bool read(const uint8_t* buffer, size_t size) override;
  DatabaseObjectRawPixel* asRawPixel() override { return this; }

  std::vector<uint64_t> words;
};

using DatabaseObjectPtr = std::unique_ptr<DatabaseObject>;
// An area: objects by name, ordered byte-wise.
using AreaMap = std::map<std::string, DatabaseObjectPtr>;

// A new object of the type (1 to 4, else null), empty or a copy of `source` (same type expected);
// null also when there is no memory for it.
DatabaseObjectPtr createObject(int type, const DatabaseObject* source = nullptr);

// The record list of the objects in map order: per object its type, version and payload size as
// 8-byte big-endian numbers, its name and NUL, then its payload.
std::vector<uint8_t> writeRecordList(const AreaMap& objects);

// One record at the front of `data` (`size` bytes left in the list). Returns the record's length,
// with `out` holding the object, or null when the type, version or payload shape is not one this
// program reads (the record is stepped over). Returns 0 when the record does not lie inside the
// list, which ends the reading.
size_t readRecord(const uint8_t* data, size_t size, DatabaseObjectPtr* out);

// Every record of a list, in order (a record that does not fit ends the list).
std::vector<DatabaseObjectPtr> readRecordList(const uint8_t* data, size_t size);

}  // namespace brisk::fw::db
