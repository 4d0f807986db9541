/*
 * Carries save data between the game's objects and the database through queued jobs that are
 * stepped one at a time. A job goes from idle to queued to running and back to idle: start places
 * the database request, isComplete polls it and finish collects the result. For a save the values
 * are written into the slot area as part of the request; for a load they are read out of it in
 * finish. The system and play data jobs supply just the values, and a group job saves several
 * records under one request.
 */
#include "game/app/savejob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/clock.h"

namespace brisk::game {

using fw::db::Database;

// ---- list

SaveJobList::~SaveJobList() = default;

void SaveJobList::remove(SaveJob* job) { jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end()); }

void SaveJobList::step() {
  if (jobs_.empty()) return;
  SaveJob* first = jobs_.front();
  // Only the front job is stepped, so one that is still waiting holds up those behind it and
  // requests keep their order. The front is compared again because the job's finish may have
  // changed the list.
  if (first->step() && !jobs_.empty() && jobs_.front() == first) jobs_.pop_front();
}

void SaveJobList::runAll() {
  // A job ending leaves the list through its owner, so walk a copy.
  const std::deque<SaveJob*> jobs = jobs_;
  for (SaveJob* job : jobs) job->runToEnd();
  // Ending a job only clears its owner and does not take it off the list, so the pointers are
  // dropped here.
  jobs_.clear();
}

// ---- job

SaveJob::~SaveJob() {
  // The list holds plain pointers, so a job destroyed while queued or running must take itself
  // out. The list in turn has to outlive the jobs queued in it.
  if (owner_) owner_->remove(this);
}

bool SaveJob::queue(SaveJobList& list) {
  if (state_ != kIdle) return false;
  list.add(this);
  owner_ = &list;
  state_ = kQueued;
  failed_ = false;
  return true;
}

void SaveJob::end() {
  // The state is still running during finish, so queue refuses the job there; it can be queued
  // again once end has returned.
  finish();
  owner_ = nullptr;
  state_ = kIdle;
}

bool SaveJob::step() {
  if (state_ == kQueued) {
    // A refused start leaves the job queued for another try at the next step. An accepted one
    // falls through to the completion check, so a job with nothing to wait for ends in the same
    // call.
    if (!start()) return false;
    state_ = kRunning;
  }
  if (state_ == kRunning) {
    if (!isComplete()) return false;
    end();
  }
  return true;
}

// Goes through the same states as step but blocks the calling thread, sleeping between attempts;
// an idle job returns at once.
void SaveJob::runToEnd() {
  constexpr int64_t kPause = 10'000'000;  // 10 ms
  while (state_ == kQueued) {
    if (start()) {
      state_ = kRunning;
    } else {
      platform::os::sleepNanoseconds(kPause);
    }
  }
  if (state_ != kRunning) return;
  while (!isComplete()) platform::os::sleepNanoseconds(kPause);
  end();
}

// ---- database job

bool DatabaseJob::queueLoad(SaveJobList& list, int slot) {
  if (!queue(list)) return false;
  // Set only after queue has accepted the job, so a refused call cannot redirect a request already
  // under way.
  save_ = false;
  slot_ = slot;
  return true;
}

bool DatabaseJob::queueSave(SaveJobList& list, int slot) {
  if (!queue(list)) return false;
  save_ = true;
  slot_ = slot;
  return true;
}

bool DatabaseJob::start() {
  Database* database = Database::instance();
  if (!database) {
    // Nothing can be loaded or saved: the job ends at once, failed.
    request_ = -1;
    setFailed(true);
    return true;
  }
  int request;
  if (save_) {
    // Runs again at each attempt while the request queue is full, so the save holds the values as
    // they are when the request is accepted.
    writeValues();
    const fw::db::ThumbnailInfo* header = slotHeader();
    request = database->requestSave(Database::kSlotArea, slot_, header ? *header : fw::db::ThumbnailInfo{});
  } else {
    request = database->requestLoad(Database::kSlotArea, slot_);
  }
  // A full queue takes nothing: ask again next time.
  if (request < 0) return false;
  request_ = request;
  return true;
}

bool DatabaseJob::isComplete() const {
  if (request_ < 0) return true;
  Database* database = Database::instance();
  // A database that has gone away counts as complete, which lets runToEnd stop waiting; finish
  // then finds no result and marks the job failed.
  return !database || database->result(request_) != Database::kResultPending;
}

void DatabaseJob::finish() {
  Database* database = Database::instance();
  int result = Database::kResultUnknown;
  if (database && request_ >= 0) result = database->result(request_);
  // Nothing saved there yet is no error: the values read as their defaults.
  const bool failed = result != Database::kResultDone && result != Database::kResultNoEntry;
  setFailed(failed);
  // Must be set before readValues, because readInteger and readString consult it. After a failed
  // load readValues is not called and the job's members keep what they held.
  slotEmpty_ = result == Database::kResultNoEntry;
  request_ = -1;
  if (save_) {
    if (failed) fw::logPrintfError("save of slot %d failed (%d)", slot_, result);
    return;
  }
  if (!failed) readValues();
}

int64_t DatabaseJob::readInteger(const char* name, int64_t defaultValue) const {
  Database* database = Database::instance();
  return database && !slotEmpty_ ? database->getInteger(Database::kSlotArea, name, defaultValue) : defaultValue;
}

// Leaves out untouched when there is no database or the slot was empty, so a caller that needs a
// default must put it there first.
void DatabaseJob::readString(const char* name, std::string& out) const {
  Database* database = Database::instance();
  if (database && !slotEmpty_) database->getString(Database::kSlotArea, name, out);
}

// ---- group

bool SaveGroupJob::start() {
  Database* database = Database::instance();
  if (!database || records_.empty()) {
    request_ = -1;
    setFailed(database == nullptr);
    return true;
  }
  std::vector<Database::GroupEntry> entries;
  entries.reserve(records_.size());
  for (const auto& [record, slot] : records_) {
    const fw::db::ThumbnailInfo* header = record->slotHeader();
    // The values are written when the database calls back, not here: all records share one area,
    // and two play data records would overwrite each other's "adv" entry. The lambda holds a plain
    // pointer, so the records must live until then.
    entries.push_back({slot, header ? *header : fw::db::ThumbnailInfo{}, [record = record] { record->writeValues(); }});
  }
  const int request = database->requestSaveGroup(Database::kSlotArea, entries);
  // A full queue takes nothing: ask again next time.
  if (request < 0) return false;
  request_ = request;
  return true;
}

bool SaveGroupJob::isComplete() const {
  if (request_ < 0) return true;
  Database* database = Database::instance();
  return !database || database->result(request_) != Database::kResultPending;
}

void SaveGroupJob::finish() {
  Database* database = Database::instance();
  int result = Database::kResultUnknown;
  if (database && request_ >= 0) result = database->result(request_);
  // Without a request, an existing database means the group was empty, which counts as success; a
  // missing database leaves the result unknown and so failed.
  if (request_ < 0 && database != nullptr) result = Database::kResultDone;  // nothing to save
  request_ = -1;
  // A container set aside and rebuilt still took the whole save.
  const bool failed = result != Database::kResultDone && result != Database::kResultRepaired;
  setFailed(failed);
  if (failed) fw::logPrintfError("grouped save of %d slots failed (%d)", int(records_.size()), result);
}

// ---- system data

namespace {

// One stored percentage can drive two sound categories. Loading sets the first categoryCount of
// them, while saving reads back only the first, so the pair is expected to share one volume. With
// a count of 1 the second entry is just filler.
struct VolumeValue {
  const char* name;
  int defaultPercent;
  mk::sound::SoundCategory categories[2];
  int categoryCount;
};

constexpr VolumeValue kVolumes[] = {
    {"bgm_volume", 30, {mk::sound::kSoundCategory4, mk::sound::kSoundCategory3}, 2},
    {"voice_volume", 80, {mk::sound::kSoundCategoryVoice, mk::sound::kSoundCategory7}, 2},
    {"se_volume", 30, {mk::sound::kSoundCategory6, mk::sound::kSoundCategory6}, 1},
    {"menu_volume", 50, {mk::sound::kSoundCategory1, mk::sound::kSoundCategory1}, 1},
};

constexpr int kArea = Database::kSlotArea;

}  // namespace

void SystemDataJob::readValues() {
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) {
    for (const VolumeValue& volume : kVolumes) {
      // Stored as whole percent, applied as a fraction: the default 30 becomes 0.3.
      const float value = float(readInteger(volume.name, volume.defaultPercent)) * 0.01f;
      for (int i = 0; i < volume.categoryCount; ++i) manager->setCategoryVolume(volume.categories[i], value);
    }
  }
  *scroll_ = readInteger("scroll", 0) != 0;
  achievements_.clear();
  const int64_t count = readInteger("achi_count", 0);
  std::string name;
  for (int64_t i = 0; i < count; ++i) {
    char key[256];
    std::snprintf(key, sizeof key, "achi_%d", int(i));
    readString(key, name);
    achievements_.insert(name);
  }
  autoSave_ = readInteger("autosave", 0) != 0;
  // The cast keeps the low eight bits, so a stored 256 would read as 0.
  lastSave_ = uint8_t(readInteger("last_save", 0));
}

void SystemDataJob::writeValues() {
  Database* database = Database::instance();
  if (!database) return;
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) {
    for (const VolumeValue& volume : kVolumes)
      database->setInteger(kArea, volume.name, volumePercent(manager->getCategoryVolume(volume.categories[0])));
  }
  database->setInteger(kArea, "scroll", *scroll_ ? 1 : 0);
  // The count bounds what readValues looks up: with 3 names it reads "achi_0" to "achi_2" and
  // ignores any higher key left in the area.
  database->setInteger(kArea, "achi_count", int64_t(achievements_.size()));
  int index = 0;
  for (const std::string& name : achievements_) {
    char key[256];
    std::snprintf(key, sizeof key, "achi_%d", index++);
    database->setString(kArea, key, name);
  }
  database->setInteger(kArea, "autosave", autoSave_ ? 1 : 0);
  database->setInteger(kArea, "last_save", lastSave_);
}

// ---- play data

bool PlayDataJob::queueLoad(SaveJobList& list) {
  if (!isSaveSlot(saveSlot_)) {
    // An invalid slot is marked failed although nothing was queued. A false return because the job
    // is already busy does not set that mark.
    fw::logPrintfError("no save slot %d: not loaded", saveSlot_);
    setFailed(true);
    return false;
  }
  return DatabaseJob::queueLoad(list, slotNumber());
}

bool PlayDataJob::queueSave(SaveJobList& list) {
  if (!isSaveSlot(saveSlot_)) {
    fw::logPrintfError("no save slot %d: not saved", saveSlot_);
    setFailed(true);
    return false;
  }
  return DatabaseJob::queueSave(list, slotNumber());
}

void PlayDataJob::setPlayData(std::string data) {
  fw::logPrintfWarn("playData size:%d", int(data.size()));
  playData_ = std::move(data);
}

void PlayDataJob::setThumbnail(uint8_t* pixels, uint32_t byteCount, int width, int height) {
  // Only the pointer is kept, so the pixel buffer must stay valid for as long as the header is
  // used. The size travels as text, such as "320,180".
  header_.pixels = pixels;
  header_.pixelLength = byteCount;
  std::snprintf(header_.texts[2], sizeof header_.texts[2], "%d,%d", width, height);
}

void PlayDataJob::readValues() {
  // Needed because readString changes nothing for an empty slot; otherwise the play data of an
  // earlier load would remain.
  playData_.clear();
  readString("adv", playData_);
}

void PlayDataJob::writeValues() {
  if (Database* database = Database::instance()) database->setString(kArea, "adv", playData_);
}

}  // namespace brisk::game
