#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "brisk/fw/db/databasepack.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

// One text of the game's menus: its id, the label screens look it up by, the text to show and the
// achievement it names (empty for most rows).
class UISTRING {
 public:
  // The header line the typed row is made for.
  static constexpr char kHeaderLine[] = "id=qid::label=str::string=lstr::achievement=str::\n";
  // MD5 of kHeaderLine.
  static const uint8_t* schemaDigest();

  virtual const char* tableName() const { return "UISTRING"; }
  virtual nutmeg::NmQID id() const = 0;
  virtual const char* label() const = 0;
  virtual const char* string() const = 0;
  virtual const char* achievement() const = 0;
  virtual void setValue(const char* column, const char* cell) = 0;
  virtual int reserved() const { return 0; }
  virtual ~UISTRING() = default;

  // What the pack indexes by.
  nutmeg::NmQID getId() const { return id(); }
  const char* getLabel() const { return label(); }
};

// A row of a table whose header differs from kHeaderLine: its cells by header text; either spelling
// of the string and achievement columns is read, a missing column reads as "".
class UISTRING_s final : public UISTRING {
 public:
  nutmeg::NmQID id() const override { return nutmeg::NmQID(cell("id=qid")); }
  const char* label() const override { return cell("label=str"); }
  const char* string() const override { return cell("string=lstr", "string=str"); }
  const char* achievement() const override { return cell("achievement=str", "achievement=lstr"); }
  // The first value of a column stays.
  void setValue(const char* column, const char* value) override { cells_.emplace(column, value); }

 private:
  const char* cell(const char* column, const char* otherSpelling = nullptr) const;
  std::map<std::string, std::string> cells_;
};

// A row of a table with the generated header: the 16 id bytes and the string indexes of label,
// string and achievement, packed.
class UISTRING_r : public UISTRING {
 public:
  static constexpr size_t kDataBytes = 16 + 3 * 4;

  explicit UISTRING_r(fw::db::IDatabasePackStringAllocator* pack) : pack_(pack) {}
  ~UISTRING_r() override;

  nutmeg::NmQID id() const override;
  const char* label() const override { return pack_->getString(index(kLabel)); }
  const char* string() const override { return pack_->getString(index(kString)); }
  const char* achievement() const override { return pack_->getString(index(kAchievement)); }
  void setValue(const char*, const char*) override {}

  uint8_t* data() { return cells_; }
  const uint8_t* data() const { return cells_; }

 private:
  static constexpr size_t kLabel = 16, kString = 20, kAchievement = 24;
  uint32_t index(size_t offset) const;

  fw::db::IDatabasePackStringAllocator* pack_;
  uint8_t cells_[kDataBytes] = {};
};

using UiStringPack = fw::db::DatabasePack<UISTRING, UISTRING_s, UISTRING_r>;

// The game's table of menu texts. While one exists it is the process-wide table (get); it is read
// once at start-up and only read after that.
class UiStringTable {
 public:
  static constexpr char kPath[] = "ws://data/zpk/uistring.zpk";

  UiStringTable();
  ~UiStringTable();
  UiStringTable(const UiStringTable&) = delete;
  UiStringTable& operator=(const UiStringTable&) = delete;

  static UiStringTable* get();

  // Reads the table file. A file that is missing, cannot be opened or is not a table (no "DAT" at
  // its start) leaves the table empty: the failure line, then the count line, and false.
  bool load();
  // What load does with the resolved path, without the log lines: false (and an empty table) when
  // the file cannot be read, opened or is not a table.
  bool readTable(const char* path);
  const UISTRING* findByLabel(const char* label) const;
  size_t size() const { return pack_.rowCount(); }
  UiStringPack& pack() { return pack_; }

 private:
  UiStringPack pack_;
};

}  // namespace brisk::game
