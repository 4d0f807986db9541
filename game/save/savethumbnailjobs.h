#pragma once

#include <cstdint>
#include <vector>

#include "game/app/savejob.h"
#include "brisk/fw/db/databaseobject.h"

namespace brisk::game {

// Brings the save service's list of slot thumbnails (texts and sizes, no pixels) for the save and
// load lists: one descriptor per slot of the service, in slot order, once the job has ended.
class SaveThumbnailListJob : public SaveJob {
 public:
  SaveThumbnailListJob() = default;
  // Gives the service's list back when it holds one.
  ~SaveThumbnailListJob() override;

  // The service's descriptors (not owned), index = slot of the service; empty until the job ended.
  const std::vector<const fw::db::ThumbnailInfo*>& thumbnails() const { return thumbnails_; }

 protected:
  // Releases a list taken before, then asks for a new scan.
  bool start() override;
  bool isComplete() const override;
  void finish() override;

 private:
  std::vector<const fw::db::ThumbnailInfo*> thumbnails_;
  int request_ = -1;
};

// Brings the pixels of one slot's thumbnail into the list's descriptor, and gives them back when
// run again or destroyed.
class SaveSlotThumbnailJob : public SaveJob {
 public:
  // `context`: the save service's slot of the save slot (the save slot + 10).
  SaveSlotThumbnailJob(const SaveThumbnailListJob* list, int context) : list_(list), slot_(context) {}
  ~SaveSlotThumbnailJob() override;

  int context() const { return slot_; }
  bool isLoaded() const { return loaded_; }
  // The slot's descriptor with its pixels once they were asked for; null otherwise.
  const fw::db::ThumbnailInfo* getThumbnail() const;

 protected:
  bool start() override;
  bool isComplete() const override;
  void finish() override {}

 private:
  bool inList() const { return slot_ >= 0 && list_ != nullptr && size_t(slot_) < list_->thumbnails().size(); }

  const SaveThumbnailListJob* list_;
  int slot_;
  bool loaded_ = false;
  int request_ = -1;
};

}  // namespace brisk::game
