/*
 * Reads and writes the slot summaries under numbered names in the database's slot area, and
 * answers lookups and counts from the copy in memory. A flag other than 0 is what marks a slot as
 * used; the texts play no part in that.
 */
#include "game/save/saveslotindex.h"

#include <cstdio>

#include "brisk/fw/db/database.h"

namespace brisk::game {

using fw::db::Database;

namespace {

// The name of one summary field of a slot, built as the stored files name it.
struct SlotKey {
  // The name lives in a temporary that lasts to the end of the full expression, so .text can go
  // straight into a call but must not be kept.
  SlotKey(const char* field, int slot) { std::snprintf(text, sizeof text, "%s_%d", field, slot); }
  char text[64];
};

}  // namespace

const SaveSlotEntry* SaveSlotIndex::getSummary(int slot) const {
  // -1 becomes 255 and gives null, while 256 becomes 0 and gives the first slot.
  const uint8_t index = uint8_t(slot);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

SaveSlotEntry* SaveSlotIndex::getSummary(int slot) {
  const uint8_t index = uint8_t(slot);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

int SaveSlotIndex::countUsed(uint8_t& selection) const {
  int used = 0;
  int position = 0;
  for (size_t slot = 0; slot < entries_.size(); ++slot) {
    if (entries_[slot].flag == 0) continue;
    // With slots 0, 3 and 7 used, selection 7 becomes 2 and the result is 3; selection 4 becomes
    // 0, which is also the position of slot 0.
    if (slot == selection) position = used;
    ++used;
  }
  const SaveSlotEntry* selected = getSummary(selection);
  selection = uint8_t(selected != nullptr && selected->flag != 0 ? position : 0);
  return used;
}

void SaveSlotIndex::writeValues() {
  Database* database = Database::instance();
  if (!database) return;
  for (int slot = 0; slot < kEntryCount; ++slot) {
    const SaveSlotEntry& entry = entries_[size_t(slot)];
    database->setInteger(Database::kSlotArea, SlotKey("flag", slot).text, entry.flag);
    database->setString(Database::kSlotArea, SlotKey("script", slot).text, entry.script);
    database->setString(Database::kSlotArea, SlotKey("date", slot).text, entry.date);
    database->setString(Database::kSlotArea, SlotKey("text", slot).text, entry.text);
  }
}

void SaveSlotIndex::readValues() {
  for (int slot = 0; slot < kEntryCount; ++slot) {
    SaveSlotEntry& entry = entries_[size_t(slot)];
    // An absent flag empties the slot even where older texts stay in the entry.
    entry.flag = readInteger(SlotKey("flag", slot).text, 0);
    readString(SlotKey("script", slot).text, entry.script);
    readString(SlotKey("date", slot).text, entry.date);
    readString(SlotKey("text", slot).text, entry.text);
  }
}

}  // namespace brisk::game
