#pragma once

#include <future>
#include <set>
#include <string>

#include "game/app/savejob.h"
#include "game/script/adv_value_store.h"

namespace brisk::game {

// One text kept in a slot of the save service under "adv" (the adventure's system-data document
// lives in slot 2).
class DocumentRecord : public DatabaseJob {
 public:
  static constexpr int kSystemDocumentSlot = 2;

  // The text; while a document is being made for a save, the text before it.
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

  // Queues a save of the system-data document of the values, made on a thread of its own so that
  // the frame only hands the values over: the save starts once the document is there. False
  // (nothing changes) while the record is busy.
  bool queueSystemDocumentSave(SaveJobList& list, int slot, AdvValueStore values);

 protected:
  bool start() override;
  void writeValues() override;
  // An empty slot, or one without "adv", reads as the empty text.
  void readValues() override;

 private:
  std::string text_;
  std::future<std::string> pending_;
};

// A set of names kept in a slot of the save service as "count" and "id_0", "id_1" ... in ascending
// order (the unlocked gallery scenes live in slot 3).
class IdSetRecord : public DatabaseJob {
 public:
  static constexpr int kGalleryUnlockSlot = 3;

  void add(const std::string& id) { ids_.insert(id); }
  bool contains(const std::string& id) const { return ids_.count(id) != 0; }
  const std::set<std::string>& ids() const { return ids_; }

 protected:
  void writeValues() override;
  // Replaces the set. A missing "id_N" repeats the name read before it (none before the first: the
  // empty name); a count of 0 or less gives the empty set.
  void readValues() override;

 private:
  std::set<std::string> ids_;
};

}  // namespace brisk::game
