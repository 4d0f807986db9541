#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brisk/fw/db/databasepackbase.h"
#include "brisk/fw/db/packtext.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/hashednode.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "zu/foundation/crc.h"

namespace brisk::fw::db {

// A loaded table of a database pack, for one generated table type:
//   T   the row interface, with a static schemaDigest() (the MD5 of the header line, line feed
//       included, that the typed row was made for);
//   TS  the generic row, every cell kept as text under its column's header text;
//   TR  the typed row, constructed with the pack as string allocator, with the packed cells at
//       data() (kDataBytes of them, zero before the load writes them).
// A pack whose header line has the schema's digest is read into typed rows, any other into generic
// rows. Every data row with a key (its first cell) is filed by id, label and number; the first row in
// the file wins when keys repeat.
template <class T, class TS, class TR>
class DatabasePack final : public DatabasePackBase {
public:
  static constexpr size_t kMaxColumns = 1024;
  static constexpr size_t kMaxLineBytes = 65535;

  DatabasePack() = default;
  ~DatabasePack() override { clear(); }

  // Reads the pack file and builds its rows: false when the file cannot be read or opened (the pack
  // stays empty); true otherwise, with no rows when the text is not a table.
  bool load(const char* name) {
    const PackPlaintext plaintext = loadFile(name);
    if (!plaintext) {
      clear();
      return false;
    }
    parse(plaintext.buffer->data(), plaintext.length);
    return true;
  }

  // Builds rows and indexes from an opened pack text of `length` bytes ("DAT", a fourth byte, then
  // the lines); what load does once the file is open. Anything loaded before is dropped.
  void parse(const uint8_t* plaintext, uint32_t length) {
    clear();
    if (length < 4 || std::memcmp(plaintext, "DAT", 3) != 0) return;
    const char* text = reinterpret_cast<const char*>(plaintext) + 4;
    const size_t size = length - 4;
    const char* end = text + size;

    size_t lines = 0;
    const char* headerEnd = nullptr;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))); ++at) {
      if (!headerEnd) headerEnd = at;
      ++lines;
    }
    if (lines == 0) return;
    typed_ = headerIsSchema(text, size_t(headerEnd - text) + 1);

    block_ = nutmeg::NmMemoryObjectAttr::operator new(lines * (sizeof(LineRecord) + sizeof(T*)));
    if (!block_ || !beginStrings()) {
      logPrintf("zpk: no memory for %zu lines\n", lines);
      clear();
      return;
    }
    records_ = static_cast<LineRecord*>(block_);
    rows_ = reinterpret_cast<T**>(records_ + lines);
    lineCapacity_ = lines;

    std::vector<char> line(kMaxLineBytes + 1);
    std::vector<std::string> columnNames;
    std::vector<int> columnTypes;
    bool header = true;
    for (const char* start = text; start < end;) {
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
      if (!feed) break;
      const size_t bytes = size_t(feed - start);
      const char* next = feed + 1;
      if (bytes > kMaxLineBytes) {
        logPrintf("zpk: line of %zu bytes skipped (at most %zu)\n", bytes, kMaxLineBytes);
        start = next;
        header = false;
        continue;
      }
      std::memcpy(line.data(), start, bytes);
      line[bytes] = '\0';
      start = next;
      if (header) {
        readHeader(line.data(), bytes, columnNames, columnTypes);
        header = false;
      } else {
        readRow(line.data(), bytes, columnNames, columnTypes);
      }
    }
  }

  T* findByLabel(const char* label) const {
    LabelRef key;
    key.key = label;
    return rowOf<LabelRef>(labels_.find(key));
  }
  T* findByNumber(int32_t number) const {
    NumberRef key;
    key.key = number;
    return rowOf<NumberRef>(numbers_.find(key));
  }
  T* findById(const nutmeg::NmQID& id) const {
    IdRef key;
    key.key = id;
    return rowOf<IdRef>(ids_.find(key));
  }

  // Checks the next listed typed row against the checksum taken when it was built.
  bool verifyStep() override {
    if (!typed_ || rowCount_ == 0) return true;
    const size_t at = verifyCursor_++ % rowCount_;
    const auto* row = static_cast<const TRExt*>(static_cast<TR*>(rows_[at]));
    if (row->checksum() == row->loadedChecksum) return true;
    reportAssertion("fw/db/DatabasePack", __LINE__, "pack row changed in memory", "false");
    return false;
  }

  bool isTyped() const { return typed_; }
  // The data rows with a key, in file order.
  size_t rowCount() const { return rowCount_; }
  T* row(size_t index) const { return index < rowCount_ ? rows_[index] : nullptr; }

private:
  // The typed row as the pack builds it: with the checksum of its values at load.
  struct TRExt : TR {
    using TR::TR;
    uint32_t loadedChecksum = 0;
    uint32_t checksum() const { return zuCrc32(TR::data(), TR::kDataBytes); }
  };

  struct IdRef final : util::HashedNodeBase {
    nutmeg::NmQID key;
    T* row = nullptr;
    bool equals(const util::HashedNodeBase& other) const override {
      return key == static_cast<const IdRef&>(other).key;
    }
    uint32_t hash() const override {
      uint64_t halves[2];
      std::memcpy(halves, key.text, 16);
      // The bytes from the last to the first.
      return util::crc32UpdateU64(util::crc32UpdateU64(0, halves[1]), halves[0]);
    }
  };
  struct LabelRef final : util::HashedNodeBase {
    const char* key = "";
    T* row = nullptr;
    bool equals(const util::HashedNodeBase& other) const override {
      return std::strcmp(key, static_cast<const LabelRef&>(other).key) == 0;
    }
    uint32_t hash() const override { return util::crc32String(0, key); }
  };
  struct NumberRef final : util::HashedNodeBase {
    int32_t key = 0;
    T* row = nullptr;
    bool equals(const util::HashedNodeBase& other) const override {
      return key == static_cast<const NumberRef&>(other).key;
    }
    uint32_t hash() const override { return util::crc32UpdateU32(0, uint32_t(key)); }
  };

  // One per line of the file: its index nodes and its row, built in place.
  struct LineRecord {
    IdRef id;
    LabelRef label;
    NumberRef number;
    T* row;
    alignas(std::max_align_t) unsigned char storage[std::max(sizeof(TS), sizeof(TRExt))];
  };

  template <typename Node>
  static T* rowOf(const util::HashedNodeBase* node) {
    return node ? static_cast<const Node*>(node)->row : nullptr;
  }

  static bool headerIsSchema(const char* header, size_t bytes) {
    util::Md5 md5;
    md5.update(header, int32_t(std::min<size_t>(bytes, INT32_MAX)));
    uint8_t digest[16];
    md5.final(digest);
    return std::memcmp(digest, T::schemaDigest(), 16) == 0;
  }

  void readHeader(char* line, size_t bytes, std::vector<std::string>& names, std::vector<int>& types) {
    bool reported = false;
    splitPackFields(line, bytes, [&](int column, const char* field) {
      if (size_t(column) >= kMaxColumns) {
        if (!reported) reportAssertion("fw/db/DatabasePack", __LINE__, nullptr, "column < (int)NM_NUMBEROF(columnname)");
        reported = true;
        return;
      }
      names.emplace_back(field);
      types.push_back(columnTypeOf(field));
    });
    // The header line takes a record like every line, but never a row.
    records_[recordsUsed_++].row = nullptr;
  }

  void readRow(char* line, size_t bytes, const std::vector<std::string>& names, const std::vector<int>& types) {
    if (recordsUsed_ >= lineCapacity_) {
      reportAssertion("fw/db/DatabasePack", __LINE__, nullptr, "insofs_ <= maxlinecount");
      return;
    }
    LineRecord& record = records_[recordsUsed_++];
    T* row;
    TRExt* typed = nullptr;
    if (typed_) {
      typed = new (record.storage) TRExt(static_cast<IDatabasePackStringAllocator*>(this));
      row = typed;
    } else {
      row = new (record.storage) TS();
    }
    record.row = row;
    new (&record.id) IdRef();
    new (&record.label) LabelRef();
    new (&record.number) NumberRef();

    const char* key = nullptr;
    uint8_t* cursor = typed ? typed->data() : nullptr;
    uint8_t* const cellsEnd = typed ? typed->data() + TR::kDataBytes : nullptr;
    splitPackFields(line, bytes, [&](int column, char* field) {
      if (column == 0) key = field;
      if (size_t(column) >= names.size()) return;
      if (typed) {
        const int code = types[size_t(column)];
        if (cursor + cellBytes(code) <= cellsEnd) cursor = encodeCell(code, cursor, field);
      } else {
        tabsToLineFeeds(field);
        row->setValue(names[size_t(column)].c_str(), field);
      }
    });
    if (typed) typed->loadedChecksum = typed->checksum();
    if (!key || !*key) return;

    record.id.key = nutmeg::NmQID(key);
    record.id.row = row;
    ids_.insert(&record.id);
    record.label.key = row->getLabel();
    record.label.row = row;
    labels_.insert(&record.label);
    record.number.key = textToInt(key);
    record.number.row = row;
    numbers_.insert(&record.number);
    if (rowCount_ >= lineCapacity_) {
      reportAssertion("fw/db/DatabasePack", __LINE__, nullptr, "vecofs_ <= maxlinecount");
      return;
    }
    rows_[rowCount_++] = row;
  }

  void clear() {
    for (size_t i = 0; i < recordsUsed_; ++i) {
      LineRecord& record = records_[i];
      if (!record.row) continue;  // the header's record
      record.row->~T();
      record.id.~IdRef();
      record.label.~LabelRef();
      record.number.~NumberRef();
    }
    ids_.clear();
    labels_.clear();
    numbers_.clear();
    nutmeg::NmMemoryObjectAttr::operator delete(block_);
    block_ = nullptr;
    records_ = nullptr;
    rows_ = nullptr;
    lineCapacity_ = recordsUsed_ = rowCount_ = 0;
    verifyCursor_ = 0;
    typed_ = false;
    clearStrings();
  }

  util::HashIndex ids_;
  util::HashIndex labels_;
  util::HashIndex numbers_;
  void* block_ = nullptr;
  LineRecord* records_ = nullptr;
  T** rows_ = nullptr;
  size_t lineCapacity_ = 0;
  size_t recordsUsed_ = 0;
  size_t rowCount_ = 0;
};

}  // namespace brisk::fw::db
