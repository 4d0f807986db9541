#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "brisk/fw/db/databasepack.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::zpk::autogen {

// The framework's own texts (dialog captions, buttons, error messages): one row per text, keyed by
// its id, with the label the framework asks for and the text to show in the jp column.
class BRISKSYSTEMINTERNALSTRING {
public:
  // The header line the typed row is made for.
  static constexpr char kHeaderLine[] = "id=qid::label=str::jp=lstr::us=str::\n";
  // MD5 of kHeaderLine.
  static const uint8_t* schemaDigest();

  virtual const char* tableName() const { return "BRISKSYSTEMINTERNALSTRING"; }
  virtual nutmeg::NmQID getId() const = 0;
  virtual const char* getLabel() const = 0;
  virtual const char* getJp() const = 0;
  virtual const char* getUs() const = 0;
  virtual void setValue(const char* column, const char* cell) = 0;
  // The packed values of a typed row; null for a generic one.
  virtual const void* getData() const = 0;
  virtual ~BRISKSYSTEMINTERNALSTRING() = default;
};

// A row of a file whose header differs from kHeaderLine: its cells by header text. Both spellings of
// the jp and us columns are read.
class BRISKSYSTEMINTERNALSTRING_s final : public BRISKSYSTEMINTERNALSTRING {
public:
  nutmeg::NmQID getId() const override { return nutmeg::NmQID(cell("id=qid")); }
  const char* getLabel() const override { return cell("label=str"); }
  const char* getJp() const override { return cell("jp=lstr", "jp=str"); }
  const char* getUs() const override { return cell("us=str", "us=lstr"); }
  // The first value of a column stays.
  void setValue(const char* column, const char* value) override { cells_.emplace(column, value); }
  const void* getData() const override { return nullptr; }

private:
  const char* cell(const char* column, const char* otherSpelling = nullptr) const;
  std::map<std::string, std::string> cells_;
};

// A row of a file with the generated header: the 16 id bytes and the string indexes of label, jp
// and us, packed.
class BRISKSYSTEMINTERNALSTRING_r : public BRISKSYSTEMINTERNALSTRING {
public:
  static constexpr size_t kDataBytes = 16 + 3 * 4;

  explicit BRISKSYSTEMINTERNALSTRING_r(fw::db::IDatabasePackStringAllocator* pack) : pack_(pack) {}
  ~BRISKSYSTEMINTERNALSTRING_r() override;

  nutmeg::NmQID getId() const override;
  const char* getLabel() const override { return pack_->getString(index(kLabel)); }
  const char* getJp() const override { return pack_->getString(index(kJp)); }
  const char* getUs() const override { return pack_->getString(index(kUs)); }
  void setValue(const char*, const char*) override {}
  const void* getData() const override { return cells_; }

  uint8_t* data() { return cells_; }
  const uint8_t* data() const { return cells_; }

private:
  static constexpr size_t kLabel = 16, kJp = 20, kUs = 24;
  uint32_t index(size_t offset) const;

  fw::db::IDatabasePackStringAllocator* pack_;
  uint8_t cells_[kDataBytes] = {};
};

using BriskSystemStringPack =
    fw::db::DatabasePack<BRISKSYSTEMINTERNALSTRING, BRISKSYSTEMINTERNALSTRING_s, BRISKSYSTEMINTERNALSTRING_r>;

// The pack's name: under the data root's folder .brisk.
inline constexpr char kBriskSystemStringPackName[] = "brisk::brisksysteminternalstring.zpk";

}  // namespace brisk::zpk::autogen
