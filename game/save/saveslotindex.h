#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/app/savejob.h"

namespace brisk::game {

// The summary of one save slot that the save and load lists show without opening the slot.
struct SaveSlotEntry {
  int64_t flag = 0;  // 0 empty, 1 holds a save
  std::string date;
  std::string script;
  std::string text;
};

// The summaries of the fifty save slots (slot 1 of the save service; "flag_N", "script_N",
// "date_N", "text_N" for N = 0 to 49). There are always fifty, empty until something was read.
class SaveSlotIndex : public DatabaseJob {
 public:
  static constexpr int kSlot = 1;
  static constexpr int kEntryCount = 50;
  using Entries = std::array<SaveSlotEntry, kEntryCount>;

  const Entries& entries() const { return entries_; }
  Entries& entries() { return entries_; }

  // The summary of the slot; null when the slot number, taken as a byte, is not a slot.
  const SaveSlotEntry* getSummary(int slot) const;
  SaveSlotEntry* getSummary(int slot);
  // The number of used slots. `selection` (a slot number) becomes the position of that slot among
  // the used ones when it is used, else 0.
  int countUsed(uint8_t& selection) const;

 protected:
  // Per slot in order: the integer "flag_N", then the texts "script_N", "date_N" and "text_N".
  void writeValues() override;
  // Per slot: the flag (0 when absent); each text stays as it was when its name is absent.
  void readValues() override;

 private:
  Entries entries_{};
};

}  // namespace brisk::game
