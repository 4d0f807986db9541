#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "brisk/fw/util/fileutil.h"

namespace brisk::fw::client {
class CipherKey;
}

namespace brisk::fw::db {

// Where a pack's string cells live: each text once, referred to by a 32-bit index (0 is the empty
// text).
class IDatabasePackStringAllocator {
public:
  virtual uint32_t allocString(const char* text) = 0;
  virtual void releaseString(uint32_t index) = 0;
  // Never null.
  virtual const char* getString(uint32_t index) = 0;
  virtual ~IDatabasePackStringAllocator() = default;
};

// Column type codes of a pack's header line.
enum PackColumnType : int {
  kColumnId128 = 0,  // 16 bytes of text, NUL-padded
  kColumnId64 = 1,   // 8 bytes of text
  kColumnString = 2,
  kColumnLongString = 3,
  kColumnFloat = 4,
  kColumnInt = 5,
  kColumnUnsigned = 6,
  kColumnByte = 7,
  kColumnByteUpper = 8,
  kColumnHalf = 9,
  kColumnHalfUpper = 10,
  kColumnFixed = 11,  // signed 16-bit, 12 fraction bits
  kColumnDid = 12,    // 8 bytes of text
  kColumnMid = 13,    // 12 bytes of text
};

// An opened pack file: the plaintext (followed by the opened trailer) and its length.
struct PackPlaintext {
  std::shared_ptr<util::FileBuffer> buffer;
  uint32_t length = 0;
  explicit operator bool() const { return buffer != nullptr; }
};

// What every database pack has in common: finding its file for the current language, reading and
// opening it, the column types and the packing of cells, and the string memory. Strings are kept
// sealed in 8 KiB chunks (a longer one gets a chunk of its own size plus 8 KiB) and opened the first
// time they are read. Not thread-safe: reading a string writes into string memory.
class DatabasePackBase : public IDatabasePackStringAllocator {
public:
  using LanguageProvider = std::function<int()>;

  static constexpr uint32_t kChunkBytes = 8192;
  static constexpr uint32_t kIndexStep = 8192;
  // A string record: the length word, the padded text, then room for its seal.
  static constexpr uint32_t kRecordOverhead = 4 + 48;
  static constexpr uint32_t kOpenedMark = 0xFFFFFFFFu;

  DatabasePackBase();
  ~DatabasePackBase() override;
  DatabasePackBase(const DatabasePackBase&) = delete;
  DatabasePackBase& operator=(const DatabasePackBase&) = delete;

  uint32_t allocString(const char* text) override;
  void releaseString(uint32_t) override {}
  // A text that fails to open reads as the empty text from then on.
  const char* getString(uint32_t index) override;
  // One step of the check that loaded rows were not changed in memory: false when the row it looked
  // at has changed (reported as an assertion).
  virtual bool verifyStep() = 0;

  // Replaces the language source (the framework's current language by default); set it before load.
  void setLanguageProvider(LanguageProvider provider) { language_ = std::move(provider); }
  int languageIndex() const;

  // The file of a pack name for the current language.
  std::string resolvePath(const char* name) const;
  // Resolves, logs, reads and opens the pack file; empty on any failure.
  PackPlaintext loadFile(const char* name) const;

  static int columnTypeOf(const char* columnText);
  // The bytes a cell of the type takes in a typed row; 0 for an unknown code.
  static size_t cellBytes(int code);
  // Writes the packed value of one cell at the cursor and returns the position behind it; string
  // cells go through allocString (tabs made line feeds); an unknown code writes nothing.
  uint8_t* encodeCell(int code, uint8_t* cursor, const char* text);

  // Frees every chunk and the index table.
  void clearStrings();

  uint32_t chunkCount() const { return chunkCount_; }
  uint32_t currentChunkSize() const;
  uint32_t currentChunkUsed() const;
  // Index entries in use, the reserved entry 0 included.
  uint32_t stringCount() const { return indexUsed_; }

protected:
  // Readies the string memory for a load: a first chunk and an index table of 8,192 entries.
  bool beginStrings();

  bool typed_ = false;
  size_t verifyCursor_ = 0;

private:
  struct Chunk {
    Chunk* next;
    Chunk* previous;
    uint8_t* data;
    uint32_t size;
    uint32_t used;
  };
  bool addChunk(uint32_t size);
  bool growIndex();
  // The strings' key, scheduled on first use.
  const client::CipherKey& stringKey();

  Chunk* firstChunk_ = nullptr;
  Chunk* currentChunk_ = nullptr;
  uint32_t chunkCount_ = 0;
  uint8_t** index_ = nullptr;
  uint32_t indexCapacity_ = 0;
  uint32_t indexUsed_ = 1;
  LanguageProvider language_;
  std::unique_ptr<client::CipherKey> stringKey_;
};

// The folder code of a language index ("jp", "us", ...); null above 10.
const char* packLanguageCode(int index);

// The key a pack file is sealed with: its base name, without the text from its last ".".
std::string packFileKey(const std::string& path);

// The bytes of a pack file holding a text table (header line, then one row per line; a missing last
// line feed is added), sealed under `key`; empty when the key is empty or the table too large.
std::string sealPackTable(const std::string& key, std::string_view table);

}  // namespace brisk::fw::db
