/*
 * Loads the menu text table from a pack file and answers lookups by label. load resolves the path,
 * and readTable checks the text before handing it to the pack. Rows answer the same queries in two
 * ways: UISTRING_s searches its cells by header text, while UISTRING_r follows string indexes
 * packed into its bytes. The table constructed last is the one get returns.
 */
#include "game/app/uistringtable.h"

#include <cstring>

#include "brisk/fw/util/md5.h"
#include "gui/nutmeg/nmlog.h"
#include "zu/tov/instance.h"

namespace brisk::game {

namespace {

UiStringTable* current = nullptr;

}  // namespace

const uint8_t* UISTRING::schemaDigest() {
  static const auto digest = [] {
    struct Digest {
      uint8_t bytes[16];
    } value{};
    fw::util::Md5 md5;
    // The size less one leaves the terminating zero out of the digest.
    md5.update(kHeaderLine, int32_t(sizeof(kHeaderLine) - 1));
    md5.final(value.bytes);
    return value;
  }();
  return digest.bytes;
}

const char* UISTRING_s::cell(const char* column, const char* otherSpelling) const {
  // The returned text lives in the row's map; setValue never replaces a cell, so the pointer stays
  // good as long as the row.
  auto found = cells_.find(column);
  if (found == cells_.end() && otherSpelling) found = cells_.find(otherSpelling);
  return found == cells_.end() ? "" : found->second.c_str();
}

UISTRING_r::~UISTRING_r() {
  // Index 0 means no string is held. The pack must outlive its rows, as they release their strings
  // here.
  for (size_t offset : {kLabel, kString, kAchievement})
    if (const uint32_t at = index(offset)) pack_->releaseString(at);
}

nutmeg::NmQID UISTRING_r::id() const {
  char id[16] = {};
  // Copying 15 of the 16 bytes keeps the last one zero, so the id is terminated even when the cell
  // is full.
  std::memcpy(id, cells_, 15);
  return nutmeg::NmQID(id);
}

uint32_t UISTRING_r::index(size_t offset) const {
  uint32_t value;
  // cells_ is a byte array with no alignment promise for uint32_t, hence the copy instead of a
  // cast.
  std::memcpy(&value, cells_ + offset, 4);
  return value;
}

UiStringTable::UiStringTable() { current = this; }

UiStringTable::~UiStringTable() {
  // A table destroyed after a newer one registered must leave the newer one in place.
  if (current == this) current = nullptr;
}

UiStringTable* UiStringTable::get() { return current; }

bool UiStringTable::readTable(const char* path) {
  const fw::db::PackPlaintext plaintext = pack_.loadFile(path);
  // A text that is not a table is a failed load, not an empty table.
  if (!plaintext || plaintext.length < 4 || std::memcmp(plaintext.buffer->data(), "DAT", 3) != 0) {
    pack_.parse(nullptr, 0);
    return false;
  }
  pack_.parse(plaintext.buffer->data(), plaintext.length);
  return true;
}

bool UiStringTable::load() {
  char path[1024] = {};
  const bool loaded = tovGetAbsolutePath(path, kPath, sizeof path) && readTable(path);
  if (!loaded) nutmeg::NmLogError("テーブルデータが読み込めません <%s>", kPath);
  nutmeg::NmLogDebug("%s = %d records", "uistring", int(pack_.rowCount()));
  return loaded;
}

const UISTRING* UiStringTable::findByLabel(const char* label) const { return pack_.findByLabel(label ? label : ""); }

}  // namespace brisk::game
