/*
 * Fetches the thumbnail list and single slots' pixels through database requests. In both jobs
 * start answers false when the database takes no request, so that it can be tried again, and
 * isComplete polls the request that was noted. The pixel job looks its slot up in the list job,
 * which therefore has to be loaded first and to outlive that use.
 */
#include "game/save/savethumbnailjobs.h"

#include "brisk/fw/db/database.h"

namespace brisk::game {

using fw::db::Database;

namespace {

bool requestEnded(int request) {
  if (request < 0) return true;
  Database* database = Database::instance();
  return !database || database->result(request) != Database::kResultPending;
}

}  // namespace

SaveThumbnailListJob::~SaveThumbnailListJob() {
  if (Database* database = Database::instance(); database && !thumbnails_.empty()) database->requestThumbnailRelease();
}

bool SaveThumbnailListJob::start() {
  Database* database = Database::instance();
  if (!database) {
    request_ = -1;
    setFailed(true);
    return true;
  }
  if (!thumbnails_.empty()) {
    if (database->requestThumbnailRelease() < 0) return false;
    // Cleared as soon as the release is accepted, so a scan refused below does not lead to a
    // second release on the next try.
    thumbnails_.clear();
  }
  // A full queue takes nothing: ask again next time.
  const int request = database->requestThumbnailScan();
  if (request < 0) return false;
  request_ = request;
  return true;
}

bool SaveThumbnailListJob::isComplete() const { return requestEnded(request_); }

void SaveThumbnailListJob::finish() {
  request_ = -1;
  thumbnails_.clear();
  Database* database = Database::instance();
  if (!database) return;
  const fw::db::ThumbnailInfo* list = database->thumbnails();
  for (int i = 0; i < database->thumbnailCount(); ++i) thumbnails_.push_back(&list[i]);
}

SaveSlotThumbnailJob::~SaveSlotThumbnailJob() {
  if (Database* database = Database::instance(); database && loaded_) database->requestThumbnailPixelsRelease(slot_);
}

bool SaveSlotThumbnailJob::start() {
  Database* database = Database::instance();
  if (!database) {
    request_ = -1;
    loaded_ = false;
    setFailed(true);
    return true;
  }
  if (loaded_) {
    if (database->requestThumbnailPixelsRelease(slot_) < 0) return false;
    loaded_ = false;
  }
  request_ = -1;
  // A slot outside the list ends at once without failing: request_ is -1 and getThumbnail gives
  // null.
  if (!inList()) return true;
  const int request = database->requestThumbnailLoad(slot_);
  if (request < 0) return false;
  request_ = request;
  // Set once the request is taken, not once the pixels are there; isComplete tells when the
  // request has ended.
  loaded_ = true;
  return true;
}

bool SaveSlotThumbnailJob::isComplete() const { return requestEnded(request_); }

const fw::db::ThumbnailInfo* SaveSlotThumbnailJob::getThumbnail() const {
  // The list is checked again because its job may have run since and hold fewer slots.
  return loaded_ && inList() ? list_->thumbnails()[size_t(slot_)] : nullptr;
}

}  // namespace brisk::game
