#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/savejob.h"

namespace brisk::game {

// The summary of one save slot that the save and load lists show without opening the slot.
struct SaveSlotEntry {
  int64_t flag = 0;  // 0 empty, 1 holds a save
  std::string date;
  std::string script;
  std::string text;
};

// The summaries of the fifty save slots (slot 1 of the save service; "flag_N", "date_N",
// "script_N", "text_N"). There are always fifty, empty until something was read. Storing and
// reading them is not there yet: a save writes nothing and a load leaves the entries as they are.
class SaveSlotIndex : public DatabaseJob {
 public:
  static constexpr int kSlot = 1;
  static constexpr int kEntryCount = 50;
  using Entries = std::array<SaveSlotEntry, kEntryCount>;

  const Entries& entries() const { return entries_; }
  Entries& entries() { return entries_; }

 protected:
  void writeValues() override {}
  void readValues() override {}

 private:
  Entries entries_{};
};

}  // namespace brisk::game
